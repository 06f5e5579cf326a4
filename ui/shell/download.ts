// Saving a file the interface made (a CSV, a document): the web view hands it to the host's
// download handler, which asks where to save it, writes it, and answers with the window event
// "tcm-download".

export const downloadEventName = "tcm-download";

/** What the host says about a download, by the name the page offered it under. */
export type DownloadReport =
  | { file: string; status: "saved"; path: string }
  | { file: string; status: "failed"; error: string }
  | { file: string; status: "cancelled" };

// Blob addresses the host may still read, oldest first; each is let go when its download ends.
const pending: { file: string; url: string }[] = [];

window.addEventListener(downloadEventName, (event) => {
  const { file } = (event as CustomEvent<DownloadReport>).detail;
  const index = pending.findIndex((entry) => entry.file === file);
  if (index < 0) return;
  URL.revokeObjectURL(pending[index].url);
  pending.splice(index, 1);
});

/** Starts the download of `content` under the suggested name `fileName`. */
export function saveGeneratedFile(content: BlobPart, fileName: string, type: string): void {
  const url = URL.createObjectURL(new Blob([content], { type }));
  pending.push({ file: fileName, url });
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
}

/** Calls `onReport` for every download report while the calling screen is shown. */
export function listenToDownloads(onReport: (report: DownloadReport) => void): () => void {
  const listener = (event: Event) => onReport((event as CustomEvent<DownloadReport>).detail);
  window.addEventListener(downloadEventName, listener);
  return () => window.removeEventListener(downloadEventName, listener);
}
