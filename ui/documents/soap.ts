// The four SOAP texts composed from a visit, and the diagnosis context sent for refinement.

import type { DiagnosisContext, DiagnosisResult, SoapTexts } from "../cloud/types";
import type { Locale } from "../i18n/i18n";
import { englishElse, recordEntries, type TextRecord } from "./visit-columns";

export type ReportType = "superbill" | "soap" | "clinical";

export interface SoapSource {
  chiefComplaint: string | null;
  symptoms: readonly string[];
  tongue: TextRecord | null;
  pulse: TextRecord | null;
  painPre: number | null;
  painPost: number | null;
  diagnosis: DiagnosisResult | null;
}

export const emptySoap: SoapTexts = { soapS: "", soapO: "", soapA: "", soapP: "" };

function lines(...items: (string | null | undefined | false)[]): string {
  return items.filter((item): item is string => typeof item === "string" && item.trim() !== "").join("\n");
}

function subjective(source: SoapSource, clinical: boolean): string {
  return lines(
    source.chiefComplaint,
    source.symptoms.length > 0 && `Symptoms: ${source.symptoms.join(", ")}`,
    source.painPre !== null && `Pain: ${source.painPre}/10`,
    clinical && source.painPost !== null && `Post-treatment pain: ${source.painPost}/10`,
  );
}

function objective(source: SoapSource, clinical: boolean): string {
  return lines(
    source.tongue && `Tongue: ${recordEntries(source.tongue, ["zones", "has_photo"])}`,
    source.pulse && `Pulse: ${recordEntries(source.pulse, ["positions"])}`,
    clinical &&
      source.painPre !== null &&
      source.painPost !== null &&
      `Pain improved from ${source.painPre}/10 to ${source.painPost}/10 post-treatment.`,
  );
}

function assessment(diagnosis: DiagnosisResult | null, clinical: boolean, locale: Locale): string {
  return lines(
    ...(diagnosis?.patterns ?? []).flatMap((pattern) => {
      const english = locale === "en" && !!pattern.pattern_name_en;
      const main = english ? pattern.pattern_name_en! : pattern.pattern_name_cn;
      const other = locale === "en" ? (english ? pattern.pattern_name_cn : "") : pattern.pattern_name_en;
      const percent = Math.round(Number(pattern.confidence) * 100);
      const head = `${main ?? ""}${other ? ` (${other})` : ""} — ${pattern.framework ?? ""}, ${percent}%`;
      return clinical ? [head, englishElse(pattern.explanation_en, pattern.explanation)] : [head];
    }),
  );
}

function codeSuffix(code: string | undefined): string {
  return code ? ` (${code})` : "";
}

function plan(diagnosis: DiagnosisResult | null, clinical: boolean, locale: Locale): string {
  const points = diagnosis?.acupuncture_treatment ?? [];
  const herbal = diagnosis?.herbal_treatment[0];
  if (clinical) {
    return lines(
      ...points.map(
        (point) =>
          `${englishElse(point.point_name_en, point.point_name_cn)}${codeSuffix(point.point_code)}: ${englishElse(point.indication_en, point.indication)}`,
      ),
      herbal && `Formula: ${englishElse(herbal.formula_name_en, herbal.formula_name_cn)}`,
      herbal && englishElse(herbal.rationale_en, herbal.rationale),
      herbal && englishElse(herbal.modifications_en, herbal.modifications) && `Modifications: ${englishElse(herbal.modifications_en, herbal.modifications)}`,
    );
  }
  const name = (english: string | undefined, chinese: string) => (locale === "en" && english ? english : chinese);
  return lines(
    points.map((point) => `${name(point.point_name_en, point.point_name_cn)}${codeSuffix(point.point_code)}`).join(", "),
    herbal && `Formula: ${name(herbal.formula_name_en, herbal.formula_name_cn)}`,
  );
}

/** The base texts; "in English" follows the interface language. */
export function composeSoap(source: SoapSource, type: ReportType, locale: Locale): SoapTexts {
  const clinical = type === "clinical";
  return {
    soapS: subjective(source, clinical),
    soapO: objective(source, clinical),
    soapA: assessment(source.diagnosis, clinical, locale),
    soapP: plan(source.diagnosis, clinical, locale),
  };
}

/** English preferred throughout; a list the diagnosis lacks, or holds empty, is left out. */
export function diagnosisContext(diagnosis: DiagnosisResult): DiagnosisContext {
  const context: DiagnosisContext = {};
  if (diagnosis.patterns.length > 0) {
    context.patterns = diagnosis.patterns.map((pattern) => ({
      pattern: englishElse(pattern.pattern_name_en, pattern.pattern_name_cn),
      framework: pattern.framework ?? "",
      explanation: englishElse(pattern.explanation_en, pattern.explanation),
    }));
  }
  if (diagnosis.acupuncture_treatment?.length) {
    context.acupoints = diagnosis.acupuncture_treatment.map((point) => ({
      code: point.point_code ?? "",
      name: englishElse(point.point_name_en, point.point_name_cn),
      meridian: englishElse(point.meridian_en, point.meridian),
      indication: englishElse(point.indication_en, point.indication),
      technique: englishElse(point.technique_en, point.technique),
    }));
  }
  if (diagnosis.herbal_treatment.length > 0) {
    context.herbal = diagnosis.herbal_treatment.map((herbal) => ({
      formula: englishElse(herbal.formula_name_en, herbal.formula_name_cn),
      rationale: englishElse(herbal.rationale_en, herbal.rationale),
      modifications: englishElse(herbal.modifications_en, herbal.modifications),
      herbs: (herbal.composition ?? []).map((entry) => `${englishElse(entry.herb_en, entry.herb)} ${entry.dosage ?? ""}`.trim()).join(", "),
    }));
  }
  return context;
}
