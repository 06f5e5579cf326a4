// The drafts a visit keeps: `report_draft` holds the base SOAP texts and both letter drafts in one
// object, `report_draft_en` the refined English texts. Each writer replaces only its own keys.

import type { LetterType, SoapTexts } from "../cloud/types";
import { isRecord, parseStored, type TextRecord } from "./visit-columns";

export interface LetterDraft {
  letterType: LetterType;
  sections: Record<string, string>;
  sessionsRequested?: number;
  treatmentFrequency?: string;
  denialReason?: string;
  denialDate?: string;
  claimReference?: string;
}

export interface EnglishReportDraft extends SoapTexts {
  translatedAt: string | null;
}

/** The stored object, or an empty one; keys other writers own are carried along untouched. */
export type ReportDraft = TextRecord;

export function readReportDraft(text: string | null | undefined): ReportDraft {
  const value = parseStored(text);
  return isRecord(value) ? value : {};
}

export function withSoapTexts(draft: ReportDraft, texts: SoapTexts): ReportDraft {
  return { ...draft, soapS: texts.soapS, soapO: texts.soapO, soapA: texts.soapA, soapP: texts.soapP };
}

export function letterDraftKey(kind: LetterType): "letter_draft_prior_auth" | "letter_draft_appeal" {
  return kind === "prior_auth" ? "letter_draft_prior_auth" : "letter_draft_appeal";
}

export function withLetterDraft(draft: ReportDraft, letter: LetterDraft): ReportDraft {
  return { ...draft, [letterDraftKey(letter.letterType)]: letter };
}

export interface StoredLetter {
  /** An entry exists under the kind's key, readable or not: the plan is then not consulted. */
  present: boolean;
  /** The entry's fields, when it is of the kind; empty texts count as not given. */
  draft: Partial<LetterDraft> | null;
}

export function readLetterDraft(draft: ReportDraft, kind: LetterType): StoredLetter {
  const key = letterDraftKey(kind);
  if (!(key in draft)) return { present: false, draft: null };
  const entry = draft[key];
  if (!isRecord(entry) || entry.letterType !== kind) return { present: true, draft: null };
  const found: Partial<LetterDraft> = {};
  if (isRecord(entry.sections)) {
    found.sections = Object.fromEntries(
      Object.entries(entry.sections).filter((item): item is [string, string] => typeof item[1] === "string"),
    );
  }
  const sessions = Number(entry.sessionsRequested);
  if (kind === "prior_auth" && entry.sessionsRequested !== "" && entry.sessionsRequested != null && Number.isFinite(sessions)) {
    found.sessionsRequested = sessions;
  }
  for (const field of ["treatmentFrequency", "denialReason", "denialDate", "claimReference"] as const) {
    const value = entry[field];
    if (typeof value === "string" && value !== "") found[field] = value;
  }
  return { present: true, draft: found };
}

export function readEnglishDraft(text: string | null | undefined): EnglishReportDraft | null {
  const value = parseStored(text);
  if (!isRecord(value)) return null;
  const text_ = (key: string) => (typeof value[key] === "string" ? (value[key] as string) : "");
  return {
    soapS: text_("soapS"),
    soapO: text_("soapO"),
    soapA: text_("soapA"),
    soapP: text_("soapP"),
    translatedAt: typeof value.translatedAt === "string" && value.translatedAt !== "" ? value.translatedAt : null,
  };
}
