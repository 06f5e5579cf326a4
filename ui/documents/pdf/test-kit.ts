// The layout tests' writer, with the fonts read from the installed font packages and cut down
// for each document as the screens do.

import { documentKit, documentText } from "./build-pdf";
import { readTrueType } from "./font-subset";
import type { PageWriter } from "./page-writer";
import { extractPdfText, readFontFiles } from "./pdf-files.mjs";
import { loadPdfWriter, type PdfKit } from "./pdf-kit";

export type KitFor = (data: unknown, fixedText?: string) => PdfKit;

export async function testKit(): Promise<KitFor> {
  const writer = await loadPdfWriter();
  const files = readFontFiles();
  const fonts = { cjk: readTrueType(files.cjk), symbols: readTrueType(files.symbols) };
  return (data, fixedText) => documentKit(writer, fonts, documentText(data, fixedText));
}

export function extractText(page: PageWriter, name: string, layout = true): { text: string; pages: number; path: string } {
  return extractPdfText(page.bytes(), name, layout);
}
