// The practice archive card's rules, apart from the card.

import type { ArchiveProgress, ArchiveReport } from "../host/records";
import type { DictionaryKey } from "../i18n/keys";
import type { Outcome } from "./outcome-box";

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

/** What a finished import says: the file a move onto the clinic server left read-only, if any. */
export function restoredOutcome(report: ArchiveReport): Outcome {
  return report.movedFile ? { done: "archive.restoredMoved", params: { path: report.movedFile } } : { done: "archive.restored" };
}

// The interface starts again after an import; what the import said is kept for the card to say
// once afterwards, in this window only.
const restoredKey = "velmora.archiveRestored";

export function keepRestoredOutcome(outcome: Outcome): void {
  sessionStorage.setItem(restoredKey, JSON.stringify(outcome));
}

/** The outcome kept before the interface started again, taken once. */
export function takeRestoredOutcome(): Outcome | null {
  const kept = sessionStorage.getItem(restoredKey);
  sessionStorage.removeItem(restoredKey);
  if (!kept) return null;
  try {
    const outcome = JSON.parse(kept) as unknown;
    return typeof outcome === "object" && outcome !== null && "done" in outcome ? (outcome as Outcome) : null;
  } catch {
    return null;
  }
}
