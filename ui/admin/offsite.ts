// The off-site copy card's and the home warning's rules, apart from the screens.

import type { OffsiteStatus } from "../host/records";
import type { TextParams } from "../i18n/i18n";
import type { DictionaryKey } from "../i18n/keys";
import { entryTime } from "../lib/audit-text";
import { passphraseProblem } from "./archive";

/** The intervals the card offers, in days, with the one set (from the command line, say) when it is another. */
export function intervalChoices(current: number): number[] {
  const offered = [1, 2, 3, 7, 14];
  return offered.includes(current) ? offered : [...offered, current].sort((a, b) => a - b);
}

/** "Daily", "Weekly", "Every 3 days". */
export function intervalText(days: number): { key: DictionaryKey; params?: TextParams } {
  if (days === 1) return { key: "offsite.daily" };
  if (days === 7) return { key: "offsite.weekly" };
  return { key: "offsite.everyDays", params: { days } };
}

/** A good copy older than this is worth a word on the home screen. */
export const staleAfterDays = 7;
const dayMs = 86_400_000;

export interface OffsiteWarning {
  key: DictionaryKey;
  params?: TextParams;
}

/**
 * What the home screen warns of, or null. Nothing when off-site copies are not set up (the
 * backups card says so, and a clinic may keep its copies elsewhere), and nothing while the first
 * copy is still to be made; a folder that is not there, a last good copy more than seven days
 * old, or only failed copies so far are each worth a warning.
 */
export function offsiteWarning(status: OffsiteStatus, now: Date): OffsiteWarning | null {
  if (status.folder === null) return null;
  if (status.folder_missing) return { key: "offsite.warnFolderMissing", params: { folder: status.folder } };
  const good = status.last_good;
  if (good === null) return status.last?.ok === false ? { key: "offsite.warnNoGoodCopy" } : null;
  const age = now.getTime() - new Date(good.at).getTime();
  if (!(age <= staleAfterDays * dayMs)) return { key: "offsite.warnStale", params: { when: entryTime(good.at) } };
  return null;
}

/**
 * Why the settings cannot be saved yet, or null. The passphrase is asked twice; it may be left
 * empty only when the keyring already holds one, which it then keeps.
 */
export function offsiteFormProblem(
  folder: string,
  passphrase: string,
  repeated: string,
  passphraseKept: boolean,
): DictionaryKey | null {
  if (!folder.trim().startsWith("/")) return "offsite.folderNeeded";
  if (passphraseKept && passphrase === "" && repeated === "") return null;
  return passphraseProblem(passphrase, repeated);
}
