// The Activity screen's logic: the filters as the host's query, and the CSV export.

import type { AuditAction, AuditEntry, AuditQuery, AuditRecordKind } from "../host/records";
import { csvValue } from "./usage-csv";

/** Entries on one page of the Activity screen. */
export const ACTIVITY_PAGE = 50;

/** The filters as typed; an empty text means "any". */
export interface ActivityFilters {
  actor: string;
  from: string;
  to: string;
  action: AuditAction | "";
  recordKind: AuditRecordKind | "";
}

export const noFilters: ActivityFilters = { actor: "", from: "", to: "", action: "", recordKind: "" };

/** The host's query for page `page` (from 0) under `filters`. */
export function activityQuery(filters: ActivityFilters, page: number): AuditQuery {
  const query: AuditQuery = { limit: ACTIVITY_PAGE, offset: page * ACTIVITY_PAGE };
  const actor = filters.actor.trim();
  if (actor) query.actor = actor;
  if (filters.from) query.from = filters.from;
  if (filters.to) query.to = filters.to;
  if (filters.action) query.action = filters.action;
  if (filters.recordKind) query.recordKind = filters.recordKind;
  return query;
}

const header = ["Time (UTC)", "Person", "Computer", "Action", "Record Kind", "Record", "Patient", "Changes"];

function changesText(entry: AuditEntry): string {
  if (entry.changes === null) return "(unreadable)";
  const value = (text: string | null) => text ?? "(none)";
  return entry.changes.map((change) => `${change.field}: ${value(change.old)} → ${value(change.new)}`).join("; ");
}

/** The entries as CSV, every value quoted and defused as the usage CSV's are, in the order given. */
export function activityCsv(entries: readonly AuditEntry[]): string {
  const rows = entries.map((entry) => [
    entry.at,
    entry.actor,
    entry.host,
    entry.action,
    entry.record_kind,
    entry.record_id,
    entry.patient_id ?? "",
    changesText(entry),
  ]);
  return [header, ...rows].map((row) => row.map(csvValue).join(",")).join("\n");
}

/** "activity_2025-03-05.csv", by the day it was exported. */
export function activityCsvName(today: string): string {
  return `activity_${today}.csv`;
}
