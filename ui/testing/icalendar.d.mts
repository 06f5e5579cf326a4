export interface ParsedEvent {
  uid: string;
  summary: string;
  /** ISO 8601: a date for an all-day event, a date and time with its offset otherwise. */
  start: string;
  end: string;
}

/** The calendar file as Python's icalendar reads it; rejects when it cannot. */
export declare function readCalendarWithPython(path: string): Promise<{ name: string; events: ParsedEvent[] }>;
export declare function makeTempFolder(): string;
export declare function removeFolder(folder: string): void;
