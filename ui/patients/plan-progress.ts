// The patient detail's derived figures: how far the active plan has come, how many due sessions
// were done, and what the visits so far say (common pattern, recent formulas).

import type { Locale } from "../i18n/i18n";
import type { PlanSession, TreatmentPlan, Visit } from "../host/records";
import { dayCount } from "../shell/dates";
import { objectList, storedObject, textOf } from "../lib/stored-json";
import { bilingualName, patternName, storedDiagnosis } from "./visit-texts";

export interface PlanProgress {
  /** Days from the first day to the (exclusive) end. */
  total: number;
  /** Days since the first day, clamped to 0…total. */
  elapsed: number;
  /** "Day {current} of {total}": elapsed + 1, never past the last day. */
  current: number;
  /** The progress bar's fill, 0–100. */
  percent: number;
}

/** Null when either plan date is not a calendar date. */
export function planProgress(plan: Pick<TreatmentPlan, "started_on" | "ends_on">, today: string): PlanProgress | null {
  const total = dayCount(plan.started_on, plan.ends_on);
  const since = dayCount(plan.started_on, today);
  if (total === null || since === null) return null;
  const elapsed = Math.min(Math.max(since, 0), Math.max(total, 0));
  return {
    total,
    elapsed,
    current: Math.min(elapsed + 1, total),
    percent: total > 0 ? Math.min(100, (elapsed / total) * 100) : 0,
  };
}

export interface Adherence {
  due: number;
  done: number;
  percent: number;
  tone: "success" | "warning";
}

/** Sessions dated today or earlier are due; the share of them that were completed. */
export function adherence(sessions: readonly Pick<PlanSession, "scheduled_date" | "completed_at">[], today: string): Adherence {
  const due = sessions.filter((s) => s.scheduled_date <= today);
  const done = due.filter((s) => s.completed_at).length;
  const percent = due.length === 0 ? 0 : Math.round((done / due.length) * 100);
  return { due: due.length, done, percent, tone: percent >= 80 ? "success" : "warning" };
}

export interface VisitHistory {
  count: number;
  /** The most often seen pattern; on a tie the one counted first. */
  topPattern: { name: string; count: number } | null;
  /** Up to three formula names, newest visit first, without repeats. */
  recentFormulas: string[];
}

export function visitHistory(visits: readonly Pick<Visit, "diagnosis">[], locale: Locale): VisitHistory {
  const counts = new Map<string, number>();
  const formulas: string[] = [];
  for (const visit of visits) {
    const diagnosis = storedDiagnosis(visit);
    if (!diagnosis) continue;
    for (const pattern of objectList(diagnosis.patterns)) {
      const name = patternName(pattern, locale);
      counts.set(name, (counts.get(name) ?? 0) + 1);
    }
    for (const formula of objectList(diagnosis.herbal_treatment)) {
      const name =
        locale === "en"
          ? bilingualName(formula, "formula_name_cn", "formula_name_en", "en")
          : (textOf(formula, "formula_name_cn") ?? "");
      if (name && !formulas.includes(name)) formulas.push(name);
    }
  }
  let topPattern: VisitHistory["topPattern"] = null;
  // Map keeps insertion order, and only a strictly higher count replaces the leader.
  for (const [name, count] of counts) if (!topPattern || count > topPattern.count) topPattern = { name, count };
  return { count: visits.length, topPattern, recentFormulas: formulas.slice(0, 3) };
}

export interface PlanChip {
  /** The chip's text. */
  label: string;
  /** The name the reference dialog looks up. */
  name: string;
}

export interface FormulaSummary {
  name?: string;
  /** The first eight herbs. */
  herbs: PlanChip[];
  /** How many herbs were left out. */
  more: number;
}

/** The stored formula as the plan card shows it; null when absent or not an object. */
export function formulaSummary(formulaJson: string | null): FormulaSummary | null {
  const formula = storedObject(formulaJson);
  if (!formula) return null;
  const herbs = objectList(formula.herbs).map((entry) => {
    const name = textOf(entry, "herb") ?? "";
    const dose = textOf(entry, "dose");
    return { name, label: dose ? `${name} ${dose}` : name };
  });
  return { name: textOf(formula, "name"), herbs: herbs.slice(0, 8), more: Math.max(0, herbs.length - 8) };
}

/** The stored points as chips, "name (code)"; null when absent or not an object. */
export function acupointChips(acupointsJson: string | null): PlanChip[] | null {
  const acupoints = storedObject(acupointsJson);
  if (!acupoints) return null;
  return objectList(acupoints.points).map((point) => {
    const name = textOf(point, "name") ?? "";
    const code = textOf(point, "code");
    return { name, label: code ? `${name} (${code})` : name };
  });
}
