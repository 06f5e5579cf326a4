// The PDF writer and its table plug-in, loaded on the first document built (never with the
// first paint), and the installed fonts that documents embed subsets of.

import type { jsPDF as JsPdf } from "jspdf";
import type { autoTable as AutoTable } from "jspdf-autotable";
import type { EmbeddedFace } from "./font-faces";
import { readTrueType, type TrueTypeFont } from "./font-subset";
import type { FontBinaries } from "./mixed-faces";

export interface PdfWriter {
  jsPDF: typeof JsPdf;
  autoTable: typeof AutoTable;
}

export interface PdfKit extends PdfWriter {
  fonts: FontBinaries;
}

let writer: Promise<PdfWriter> | null = null;

export function loadPdfWriter(): Promise<PdfWriter> {
  writer ??= Promise.all([import("jspdf"), import("jspdf-autotable")]).then(([pdf, table]) => ({ jsPDF: pdf.jsPDF, autoTable: table.autoTable }));
  return writer;
}

/** Where the host serves the font files of the installed font packages. */
const fontAddresses: Record<EmbeddedFace, string> = { cjk: "/fonts/cjk.ttf", symbols: "/fonts/symbols.ttf" };
const fontFiles = new Map<EmbeddedFace, Promise<TrueTypeFont>>();

/** Bytes as the writer takes a font file: one character per byte. */
export function binaryText(bytes: Uint8Array): string {
  let text = "";
  for (let at = 0; at < bytes.length; at += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return text;
}

/** The installed font, read once and kept for every later document. */
export function loadFontFile(face: EmbeddedFace): Promise<TrueTypeFont> {
  let file = fontFiles.get(face);
  if (!file) {
    file = fetch(fontAddresses[face]).then(async (response) => {
      if (!response.ok) throw new Error(`The font for the document could not be read (${response.status})`);
      return readTrueType(new Uint8Array(await response.arrayBuffer()));
    });
    // A failed read is tried again with the next document.
    file.catch(() => fontFiles.delete(face));
    fontFiles.set(face, file);
  }
  return file;
}
