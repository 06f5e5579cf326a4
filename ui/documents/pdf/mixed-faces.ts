// Makes one jsPDF document print every character: text(), the width measures and the line
// splitter are replaced on the instance, so the layouts and the table plug-in, which call them,
// print each run in the face that has its glyphs and measure it with that face's widths.

import type { jsPDF } from "jspdf";
import { runsOf, type EmbeddedFace, type Face } from "./font-faces";
import { wrapText } from "./wrap-text";

export type FontBinaries = Partial<Record<EmbeddedFace, string>>;

type TextOptions = Parameters<jsPDF["text"]>[3];

function helveticaOnly(text: string | string[]): boolean {
  const lines = Array.isArray(text) ? text : [text];
  return lines.every((line) => runsOf(line).every((run) => run.face === "helvetica"));
}

interface EmbeddedFont {
  metadata: { rawData: Uint8Array; subset: { encode(glyphs: number[], locaFormat: number): ArrayLike<number> } };
}

// The font handed over is already cut down to the document's characters (font-subset.ts), so it
// is embedded as it is: the writer's own subsetting would copy it again byte by byte through
// plain arrays, which costs more than the whole layout.
function embedAsGiven(doc: jsPDF, face: EmbeddedFace): void {
  const font = (doc.internal as unknown as { getFont(name: string, style: string): EmbeddedFont }).getFont(face, "normal");
  font.metadata.subset.encode = () => font.metadata.rawData;
}

export function enableMixedFaces(doc: jsPDF, fonts: FontBinaries): void {
  const original = {
    text: doc.text.bind(doc),
    unitWidth: doc.getStringUnitWidth.bind(doc),
    split: doc.splitTextToSize.bind(doc),
  };
  const added = new Set<EmbeddedFace>();

  // The face a run prints in: an embedded face is added on first use; without its file the run
  // stays with Helvetica rather than failing the document.
  const fontFor = (face: Face) => {
    const current = doc.getFont();
    if (face === "helvetica" || !fonts[face]) {
      const name = current.fontName === "cjk" || current.fontName === "symbols" ? "helvetica" : current.fontName;
      return { name, style: current.fontStyle };
    }
    if (!added.has(face)) {
      doc.addFileToVFS(`${face}.ttf`, fonts[face]);
      doc.addFont(`${face}.ttf`, face, "normal", "Identity-H");
      embedAsGiven(doc, face);
      added.add(face);
    }
    return { name: face, style: "normal" };
  };

  const unitWidth = (text: string): number => {
    if (helveticaOnly(text)) return original.unitWidth(text);
    return runsOf(text).reduce((sum, run) => {
      const { name, style } = fontFor(run.face);
      return sum + original.unitWidth(run.text, { font: (doc.internal as unknown as { getFont(name: string, style: string): unknown }).getFont(name, style) } as never);
    }, 0);
  };
  const width = (text: string) => (unitWidth(text) * doc.getFontSize()) / doc.internal.scaleFactor;

  doc.getStringUnitWidth = ((text: string, options?: { font?: unknown }) =>
    options?.font ? original.unitWidth(text, options as never) : unitWidth(text)) as jsPDF["getStringUnitWidth"];
  doc.getTextWidth = (text: string) => width(text);
  // The table plug-in hands over a cell's lines as a list.
  doc.splitTextToSize = ((text: string | string[], maxWidth: number, options?: unknown) =>
    helveticaOnly(text)
      ? original.split(text as string, maxWidth, options)
      : (Array.isArray(text) ? text : [text]).flatMap((part) => wrapText(part, maxWidth, width))) as jsPDF["splitTextToSize"];

  doc.text = ((text: string | string[], x: number, y: number, options?: TextOptions, transform?: unknown) => {
    if (helveticaOnly(text)) return original.text(text, x, y, options, transform);
    const lines = Array.isArray(text) ? text : text.split(/\r\n|\r|\n/);
    const lineHeight = (doc.getFontSize() * doc.getLineHeightFactor()) / doc.internal.scaleFactor;
    const saved = doc.getFont();
    const align = options?.align;
    lines.forEach((line, index) => {
      const lineWidth = width(line);
      let cursor = align === "center" ? x - lineWidth / 2 : align === "right" ? x - lineWidth : x;
      for (const run of runsOf(line)) {
        const { name, style } = fontFor(run.face);
        doc.setFont(name, style);
        original.text(run.text, cursor, y + index * lineHeight, { baseline: options?.baseline });
        cursor += (original.unitWidth(run.text) * doc.getFontSize()) / doc.internal.scaleFactor;
      }
      doc.setFont(saved.fontName, saved.fontStyle);
    });
    return doc;
  }) as jsPDF["text"];
}
