// Building a document: the writer and the fonts its text needs are loaded first, each font is
// cut down to the characters the document prints, then the layout runs without waiting.

import { embeddedFacesIn, faceOf, type EmbeddedFace } from "./font-faces";
import { subsetFont, type TrueTypeFont } from "./font-subset";
import type { FontBinaries } from "./mixed-faces";
import type { PageWriter } from "./page-writer";
import { binaryText, loadFontFile, loadPdfWriter, type PdfKit, type PdfWriter } from "./pdf-kit";

export type Layout<D> = (kit: PdfKit, data: D) => PageWriter;

/**
 * Every text a document of this data can print: its data and the signs the layout adds of its
 * own (`fixedText`). The embedded faces and their subsets are chosen from it.
 */
export function documentText(data: unknown, fixedText = ""): string {
  return JSON.stringify(data) + fixedText;
}

/** Each font as a subset of the characters of `text` that it prints. */
export function documentKit(writer: PdfWriter, fonts: Partial<Record<EmbeddedFace, TrueTypeFont>>, text: string): PdfKit {
  const codes = new Map<EmbeddedFace, Set<number>>();
  for (const char of text) {
    const face = faceOf(char);
    if (face !== "helvetica") codes.set(face, (codes.get(face) ?? new Set()).add(char.codePointAt(0)!));
  }
  const subsets: FontBinaries = {};
  for (const [face, used] of codes) {
    const font = fonts[face];
    if (font) subsets[face] = binaryText(subsetFont(font, used));
  }
  return { ...writer, fonts: subsets };
}

export async function buildPdf<D>(layout: Layout<D>, data: D, fixedText = ""): Promise<Uint8Array> {
  const text = documentText(data, fixedText);
  const faces = [...embeddedFacesIn(text)];
  const [writer, ...files] = await Promise.all([loadPdfWriter(), ...faces.map(loadFontFile)]);
  const fonts = Object.fromEntries(faces.map((face, index) => [face, files[index]]));
  return layout(documentKit(writer, fonts, text), data).bytes();
}
