// Records exchanged with the cloud service. Only the fields that screens read
// are typed; the service may send more, which callers carry along untouched.

// ---- Account and credits -------------------------------------------------

export interface LoginResponse {
  access_token: string;
  token_type?: string;
}

export interface RegisterRequest {
  email: string;
  password: string;
  name: string;
}

export type AccountTier = "free" | "standard" | "vip" | (string & {});

export interface Account {
  name: string;
  email: string;
  is_verified: boolean;
  tier: AccountTier;
  balance: number;
}

export interface Balance {
  balance: number;
}

export interface Transaction {
  id: string | number;
  amount: number;
  balance_after: number;
  type: string;
  description: string;
  created_at: string;
}

export interface TransactionQuery {
  limit?: number;
  offset?: number;
  /** One type, or several joined with commas. */
  type?: string;
  startDate?: string;
  endDate?: string;
}

// ---- Insurer directory ---------------------------------------------------

export interface CoverageRules {
  time_documentation?: boolean;
  modifiers?: string[];
  covered_icd10_prefixes?: string[];
  min_pain_duration_weeks?: number;
}

export interface SessionLimits {
  max_per_year?: number;
}

export interface ReferralRules {
  required?: boolean;
}

export interface InsurancePlan {
  id: string;
  name: string;
  plan_type?: string;
  insurer_id: string;
  insurer_name: string;
  coverage_rules?: CoverageRules;
  session_limits?: SessionLimits;
  referral_rules?: ReferralRules;
  prior_auth_rules?: unknown;
}

export interface Insurer {
  id: string;
  name: string;
  region?: string;
  oa_payer_id?: string;
  plans?: InsurancePlan[];
}

// ---- Diagnosis -------------------------------------------------------------

export interface DiagnosisRequest {
  chief_complaint: string;
  symptoms: string[];
  tongue: Partial<Record<"color" | "coating" | "shape" | "moisture" | "abnormal_zones", string>>;
  pulse: Partial<Record<"rate" | "quality", string>>;
  duration?: string;
  patient_history?: string;
  allergies?: string[];
  is_pregnant: boolean;
  gender?: string;
  age?: number;
}

export interface PatternFinding {
  pattern_name_cn: string;
  pattern_name_en?: string;
  explanation: string;
  explanation_en?: string;
  confidence: number;
  framework: string;
}

export interface CompositionEntry {
  herb: string;
  herb_en?: string;
  dosage: string;
}

export interface HerbalTreatment {
  formula_name_cn: string;
  formula_name_en?: string;
  rationale: string;
  rationale_en?: string;
  modifications?: string;
  modifications_en?: string;
  composition: CompositionEntry[];
}

export interface AcupunctureTreatment {
  point_code?: string;
  point_name_cn: string;
  point_name_en?: string;
  indication: string;
  indication_en?: string;
  technique?: string;
  technique_en?: string;
  meridian?: string;
  meridian_en?: string;
}

export interface SafetyWarning {
  severity: string;
  message: string;
  message_en?: string;
  herbs_involved: string[];
}

export interface Citation {
  book_title: string;
  section_title?: string;
  quote: string;
}

export interface Icd10Suggestion {
  code: string;
  description: string;
  rationale?: string;
}

export interface CptSuggestion {
  code: string;
  description: string;
  units: number;
}

export interface DiagnosisResult {
  patterns: PatternFinding[];
  herbal_treatment: HerbalTreatment[];
  acupuncture_treatment?: AcupunctureTreatment[];
  safety_warnings: SafetyWarning[];
  dietary_advice?: string;
  dietary_advice_en?: string;
  citations?: Citation[];
  insurance_codes?: {
    icd10_suggestions?: Icd10Suggestion[];
    cpt_suggestions?: CptSuggestion[];
  };
  [extra: string]: unknown;
}

export interface TongueAnalysis {
  color?: string;
  coating?: string;
  shape?: string;
  moisture?: string;
  [extra: string]: unknown;
}

// ---- Report refinement and letters ----------------------------------------

export type ReportType = "soap" | "clinical";

export interface SoapTexts {
  soapS: string;
  soapO: string;
  soapA: string;
  soapP: string;
}

export interface DiagnosisContext {
  patterns?: { pattern: string; framework: string; explanation: string }[];
  acupoints?: { code: string; name: string; meridian: string; indication: string; technique: string }[];
  herbal?: { formula: string; rationale: string; modifications: string; herbs: string }[];
}

export interface TranslationPayload extends SoapTexts {
  diagnosisContext?: DiagnosisContext;
}

export interface TranslationResponse {
  english: Partial<SoapTexts>;
}

export type LetterType = "prior_auth" | "appeal";

export interface LetterRequest {
  letter_type: LetterType;
  patient_name: string;
  patient_dob?: string;
  diagnosis_codes: { code: string; description: string }[];
  cpt_codes: { code: string; description: string; units: number }[];
  chief_complaint?: string;
  treatment_summary?: string;
  tongue_pulse?: string;
  pain_scores?: { pre: number; post?: number };
  sessions_requested?: number;
  treatment_frequency?: string;
  denial_reason?: string;
  denial_date?: string;
  claim_reference?: string;
  insurer_name?: string;
  prior_auth_rules?: unknown;
  provider_name?: string;
  provider_credentials?: string;
  provider_npi?: string;
  clinic_name?: string;
  clinic_phone?: string;
  clinic_fax?: string;
  clinic_address?: string;
}

export interface LetterResponse {
  sections: Record<string, string>;
}

// ---- Reference knowledge ---------------------------------------------------

export interface Herb {
  id: string;
  name_cn: string;
  name_en?: string;
  pinyin?: string;
  meridians?: string;
  properties?: string;
  functions?: string;
  dosage_range?: string;
  compatibility?: string;
  processing?: string;
  symptom_correspondence?: string;
  source_region?: string;
  authentication?: string;
  contraindications?: string;
  source_book?: string;
}

export interface FormulaIngredient {
  herb: string;
  dosage?: string;
}

export interface Formula {
  id: string;
  name_cn: string;
  name_en?: string;
  pinyin?: string;
  source?: string;
  /** Normally a list of `FormulaIngredient`; screens also cope with text entries and non-lists. */
  composition?: unknown;
  actions?: string[];
  symptoms?: string[];
  related_formulas?: string[];
  pattern?: string;
  indications?: string;
  preparation?: string;
  dosage_form?: string;
  contraindications?: string;
  source_book?: string;
  modifications?: Record<string, string>;
}

export interface Acupoint {
  id: string;
  name_cn: string;
  name_en?: string;
  pinyin?: string;
  code?: string;
  meridian?: string;
  meridian_en?: string;
  category?: string;
  category_en?: string;
  location_desc?: string;
  location_desc_en?: string;
  indications?: string;
  indications_en?: string;
  needling_method?: string;
  needling_method_en?: string;
  anatomy?: string;
  anatomy_en?: string;
  contraindications?: string;
  contraindications_en?: string;
  actions?: string[] | string;
  actions_en?: string[] | string;
  needling_depth?: string;
  moxibustion?: string;
  combinations?: string[] | string;
  source_book?: string;
}

export interface FormulaComparison {
  key_differentiator: string;
  indications_a: string[];
  indications_b: string[];
  when_to_use_a: string;
  when_to_use_b: string;
  ingredient_overlap: string[];
  similarities: string[];
  differences: string[];
}

export interface ClassicPassage {
  source_name: string;
  chapter: string;
  text_excerpt: string;
  relevance_score: number;
  modern_interpretation: string;
  modern_interpretation_en?: string;
}

/** Filter of the herb, formula and acupoint searches; members keep their order in the query. */
export interface ReferenceFilter {
  q?: string;
  meridian?: string;
  lang?: "en" | "zh";
}

export interface TextSearchHit {
  [field: string]: unknown;
}

// ---- Analytics ---------------------------------------------------------------

export interface AnalyticsSummary {
  total_visits: number;
  this_month_visits: number;
  total_patients: number;
  top_formulas: { name: string; count: number; percentage: number }[];
  top_syndromes: { name: string; count: number }[];
  monthly_trend: { month: string; visits: number }[];
}
