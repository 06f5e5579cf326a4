// Names of the documents saved into a patient's folder.

export type DocumentPrefix = "Superbill" | "SOAP" | "Clinical_Report" | "Prior_Auth" | "Appeal_Letter";

/** "{prefix}_{name with each run of white space as _}_{date}.pdf". */
export function documentFileName(prefix: DocumentPrefix, patientName: string, date: string): string {
  return `${prefix}_${patientName.replace(/\s+/g, "_")}_${date}.pdf`;
}

/** Today as YYYY-MM-DD by the UTC calendar. */
export function utcDateText(now: Date): string {
  return now.toISOString().slice(0, 10);
}
