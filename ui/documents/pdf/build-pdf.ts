// Building a document: the writer and the fonts its text needs are loaded first, then the
// layout runs without waiting on anything.

import { embeddedFacesIn, type EmbeddedFace } from "./font-faces";
import type { FontBinaries } from "./mixed-faces";
import type { PageWriter } from "./page-writer";
import { loadFontFile, loadPdfWriter, type PdfKit } from "./pdf-kit";

export type Layout<D> = (kit: PdfKit, data: D) => PageWriter;

/** The embedded faces a document of this data can need: every text in it is scanned. */
export function facesFor(data: unknown, fixedText = ""): EmbeddedFace[] {
  return [...embeddedFacesIn(JSON.stringify(data) + fixedText)];
}

export async function buildPdf<D>(layout: Layout<D>, data: D, fixedText = ""): Promise<Uint8Array> {
  const faces = facesFor(data, fixedText);
  const [writer, ...files] = await Promise.all([loadPdfWriter(), ...faces.map(loadFontFile)]);
  const fonts: FontBinaries = Object.fromEntries(faces.map((face, index) => [face, files[index]]));
  return layout({ ...writer, fonts }, data).bytes();
}
