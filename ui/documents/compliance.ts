// Checks of a visit against the patient's insurance plan and the clinic profile, in the order
// the reports screen lists them.

import type { InsurancePlan } from "../cloud/types";
import type { CoverageMark } from "../coverage/coverage-count";
import type { Icd10Entry } from "./visit-columns";

export interface ComplianceInput {
  plan: InsurancePlan | null;
  treatmentStart: string;
  treatmentEnd: string;
  icd10: readonly Icd10Entry[];
  painPre: number | null;
  npi: string | null | undefined;
  /**
   * The visit's number among the year's acupuncture treatments, when counted, with its text in
   * the interface language: once counted there is nothing left to verify by hand.
   */
  coverage?: { mark: CoverageMark; text: string } | null;
}

export function planLabel(plan: InsurancePlan): string {
  return `${plan.insurer_name} — ${plan.name}`;
}

export function complianceWarnings(input: ComplianceInput): string[] {
  const warnings: string[] = [];
  const { plan } = input;
  if (plan) {
    const label = planLabel(plan);
    const rules = plan.coverage_rules ?? {};
    if (rules.time_documentation && (!input.treatmentStart || !input.treatmentEnd)) {
      warnings.push(`${label}: Treatment start/end times are required for timed CPT codes`);
    }
    if (Array.isArray(rules.modifiers) && rules.modifiers.length > 0) {
      warnings.push(`${label}: Required CPT modifiers — ${rules.modifiers.join(", ")}. Verify they are appended to your codes.`);
    }
    const prefixes = rules.covered_icd10_prefixes;
    if (Array.isArray(prefixes) && input.icd10.length > 0) {
      const uncovered = input.icd10
        .map((entry) => entry.code.trim())
        .filter((code) => code !== "" && !prefixes.some((prefix) => code.startsWith(prefix)));
      if (uncovered.length > 0) warnings.push(`${label}: ICD-10 codes may not be covered — ${uncovered.join(", ")}`);
    }
    const maxPerYear = plan.session_limits?.max_per_year;
    if (input.coverage) {
      if (input.coverage.mark.past) warnings.push(`${label}: ${input.coverage.text}`);
    } else if (typeof maxPerYear === "number") {
      warnings.push(`${label}: Max ${maxPerYear} sessions/year. Verify patient hasn't exceeded limit.`);
    }
    if (plan.referral_rules?.required) warnings.push(`${label}: Referral from PCP may be required.`);
    const weeks = rules.min_pain_duration_weeks;
    if (typeof weeks === "number" && input.painPre === null) {
      warnings.push(`${label}: Pain duration of ${weeks}+ weeks must be documented.`);
    }
  }
  if (!input.npi?.trim()) warnings.push("Missing NPI number in clinic settings");
  if (input.icd10.length === 0) warnings.push("No ICD-10 diagnosis codes — required for insurance claims");
  return warnings;
}
