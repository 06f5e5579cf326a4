// The PDF writer and its table plug-in, loaded on the first document built (never with the
// first paint), and the embedded fonts a document needs.

import type { jsPDF as JsPdf } from "jspdf";
import type { autoTable as AutoTable } from "jspdf-autotable";
import type { EmbeddedFace } from "./font-faces";
import type { FontBinaries } from "./mixed-faces";

export interface PdfWriter {
  jsPDF: typeof JsPdf;
  autoTable: typeof AutoTable;
}

export interface PdfKit extends PdfWriter {
  fonts: FontBinaries;
}

interface ParsedFont {
  toUnicode: Record<number, number>;
}

// jsPDF parses an embedded font anew for every document (a 4 MB CJK font takes longer than the
// rest of the document). Parsed fonts are kept and each document gets its own view of one, with
// its own record of the glyphs it used.
function reuseParsedFonts(jsPDF: typeof JsPdf): void {
  const api = jsPDF.API as unknown as { TTFFont: { open(file: Uint8Array): ParsedFont } };
  const open = api.TTFFont.open.bind(api.TTFFont);
  const parsed = new Map<string, ParsedFont>();
  api.TTFFont.open = (file: Uint8Array) => {
    let key = `${file.length}`;
    for (let at = 0; at < file.length; at += Math.max(1, file.length >> 6)) key += `.${file[at]}`;
    let font = parsed.get(key);
    if (!font) {
      font = open(file);
      parsed.set(key, font);
    }
    // The writer looks for the tables as own members, so the view copies them (by reference).
    const view = Object.assign(Object.create(Object.getPrototypeOf(font) as object), font) as ParsedFont;
    view.toUnicode = {};
    return view;
  };
}

let writer: Promise<PdfWriter> | null = null;

export function loadPdfWriter(): Promise<PdfWriter> {
  writer ??= Promise.all([import("jspdf"), import("jspdf-autotable")]).then(([pdf, table]) => {
    reuseParsedFonts(pdf.jsPDF);
    return { jsPDF: pdf.jsPDF, autoTable: table.autoTable };
  });
  return writer;
}

/** Where the host serves the font files of the installed font packages. */
const fontAddresses: Record<EmbeddedFace, string> = { cjk: "/fonts/cjk.ttf", symbols: "/fonts/symbols.ttf" };
const fontFiles = new Map<EmbeddedFace, Promise<string>>();

function binaryText(bytes: Uint8Array): string {
  let text = "";
  for (let at = 0; at < bytes.length; at += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return text;
}

export function loadFontFile(face: EmbeddedFace): Promise<string> {
  let file = fontFiles.get(face);
  if (!file) {
    file = fetch(fontAddresses[face]).then(async (response) => {
      if (!response.ok) throw new Error(`The font for the document could not be read (${response.status})`);
      return binaryText(new Uint8Array(await response.arrayBuffer()));
    });
    // A failed read is tried again with the next document.
    file.catch(() => fontFiles.delete(face));
    fontFiles.set(face, file);
  }
  return file;
}
