// What the backups card shows of a copy: its kind as a dictionary key and its size in words.

import type { BackupInfo } from "../host/records";
import type { DictionaryKey } from "../i18n/keys";

const kindKeys: Record<BackupInfo["kind"], DictionaryKey> = {
  daily: "settings.backupDaily",
  weekly: "settings.backupWeekly",
  safety: "settings.backupSafety",
};

export function backupKindKey(kind: BackupInfo["kind"]): DictionaryKey {
  return kindKeys[kind];
}

const units = ["KB", "MB", "GB"] as const;

/** "812 B", "48 KB", "1.2 MB": one decimal below ten units, whole numbers above. */
export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const shown = value < 10 ? Math.round(value * 10) / 10 : Math.round(value);
  return `${shown} ${units[unit]}`;
}
