// How the claim files screen writes a file's size, time and folder.

/** Below 1024 bytes "{n} B"; otherwise kilobytes with one decimal (1536 → "1.5 KB"). */
export function fileSizeText(bytes: number): string {
  return bytes < 1024 ? `${bytes} B` : `${(bytes / 1024).toFixed(1)} KB`;
}

/** When the file was written, in the system's own locale and time zone (e.g. "Mar 4, 2025, 09:07 AM"). */
export function fileTimeText(seconds: number, locale?: string): string {
  return new Date(seconds * 1000).toLocaleString(locale, {
    year: "numeric",
    month: "short",
    day: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  });
}

/** The folder of a file's path: everything before its last "/", or the whole path without one. */
export function folderOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash > 0 ? path.slice(0, slash) : path;
}
