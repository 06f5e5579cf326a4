// The usage details as a CSV file: every value quoted, rows apart by a line feed, no line feed
// after the last row and no byte-order mark. Dates and times are the practitioner's local ones.

import type { Transaction } from "../cloud/types";
import { localDateText } from "../shell/dates";
import { creditText, localTimeText, parseTimestamp, signedCreditText } from "./credits";

const header = ["Date", "Time", "Type", "Amount", "Balance After", "Description"];

// A spreadsheet takes a cell that starts with one of these for a formula. Numbers such as
// "-1.00" are left alone so that amounts stay numbers.
const formulaStart = /^[=+\-@\t\r]/;
const numberText = /^[+-]?(\d+(\.\d*)?|\.\d+)$/;

/** One value, defused when a spreadsheet would run it, quoted, inner quotes doubled. */
export function csvValue(value: string): string {
  const safe = formulaStart.test(value) && !numberText.test(value) ? `'${value}` : value;
  return `"${safe.replaceAll('"', '""')}"`;
}

function usageRow(entry: Transaction): string[] {
  const when = parseTimestamp(entry.created_at);
  return [
    when ? localDateText(when) : entry.created_at,
    when ? localTimeText(when) : "",
    entry.type,
    signedCreditText(entry.amount),
    creditText(entry.balance_after),
    entry.description ?? "",
  ];
}

/** The file's text: the header, then one row per entry in the order given. */
export function usageCsv(entries: readonly Transaction[]): string {
  return [header, ...entries.map(usageRow)].map((row) => row.map(csvValue).join(",")).join("\n");
}

/** "usage_2025-02-05_2025-03-05.csv" for that period. */
export function usageCsvName(start: string, end: string): string {
  return `usage_${start}_${end}.csv`;
}
