// Choices for the pickers that list the insurer directory (insurers, or one insurer's plans).

export interface DirectoryChoice {
  value: string;
  label: string;
}

/**
 * The directory's entries when it answered; while it cannot be had (offline, or not yet come),
 * only the entry the record holds, under its identifier, which is all that is known of it then.
 * So a stored insurer or plan stays shown, and a save keeps it.
 */
export function directoryChoices<T extends { id: string }>(
  listed: readonly T[] | null,
  held: string | null | undefined,
  label: (entry: T) => string,
): DirectoryChoice[] {
  if (listed) return listed.map((entry) => ({ value: entry.id, label: label(entry) }));
  return held ? [{ value: held, label: held }] : [];
}
