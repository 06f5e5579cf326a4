// The layout tests' writer, with the font files read from the installed font packages.

import type { PageWriter } from "./page-writer";
import { extractPdfText, readFontFiles } from "./pdf-files.mjs";
import { loadPdfWriter, type PdfKit } from "./pdf-kit";

export async function testKit(): Promise<PdfKit> {
  return { ...(await loadPdfWriter()), fonts: readFontFiles() };
}

export function extractText(page: PageWriter, name: string, layout = true): { text: string; pages: number; path: string } {
  return extractPdfText(page.bytes(), name, layout);
}
