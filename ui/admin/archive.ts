// The practice archive card's rules, apart from the card.

import type { ArchiveProgress } from "../host/records";
import type { DictionaryKey } from "../i18n/keys";

/** Why the passphrase cannot be used yet, or null: it is asked twice and may not be empty. */
export function passphraseProblem(passphrase: string, repeated: string): DictionaryKey | null {
  if (passphrase.length === 0) return "archive.passphraseMissing";
  if (passphrase !== repeated) return "archive.passphraseMismatch";
  return null;
}

/** The share done, a whole percentage from 0 to 100. */
export function progressPercent(progress: ArchiveProgress): number {
  if (progress.total <= 0) return 0;
  return Math.min(100, Math.floor((progress.done * 100) / progress.total));
}

const stageKeys: Record<ArchiveProgress["stage"], DictionaryKey> = {
  starting: "archive.stageStarting",
  tables: "archive.stageTables",
  files: "archive.stageFiles",
  verifying: "archive.stageVerifying",
  restoring: "archive.stageRestoring",
};

export function stageKey(stage: ArchiveProgress["stage"]): DictionaryKey {
  return stageKeys[stage];
}
