/** The interpreter that has Debian's python3-icalendar. */
export declare const python: string;
export interface ParsedEvent {
  uid: string;
  summary: string;
  /** ISO 8601: a date for an all-day event, a date and time with its offset otherwise. */
  start: string;
  end: string;
}

/**
 * The calendar file as Python's icalendar reads it, with the count of folded lines and the
 * longest line in octets as they are in the file; rejects when it cannot be read.
 */
export declare function readCalendarWithPython(
  path: string,
): Promise<{ name: string; events: ParsedEvent[]; foldedLines: number; longestLine: number }>;
export declare function makeTempFolder(): string;
export declare function removeFolder(folder: string): void;
