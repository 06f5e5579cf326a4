// The page conventions every document shares: A4 portrait in millimetres from the top-left,
// Helvetica at point sizes, text wrapped to 180 mm at x = 15, rules across the text column, and
// tables laid out by the table plug-in between 15 mm margins.

import type { jsPDF } from "jspdf";
import { enableMixedFaces } from "./mixed-faces";
import type { PdfKit } from "./pdf-kit";

export const left = 15;
export const right = 195;
export const centre = 105;
export const textWidth = 180;
/** The lowest baseline a wrapped line may take before it moves to the next page. */
const lastBaseline = 285;

/** A text worth printing: present and not only white space. */
export function given(value: unknown): value is string {
  return typeof value === "string" && value.trim() !== "";
}

export interface TableSpec {
  head: string[];
  body: string[][];
  foot?: string[];
  fontSize: number;
  padding: number;
}

export class PageWriter {
  readonly doc: jsPDF;
  y = 15;

  constructor(private readonly kit: PdfKit) {
    this.doc = new kit.jsPDF({ unit: "mm", format: "a4", orientation: "portrait", compress: true });
    enableMixedFaces(this.doc, kit.fonts);
  }

  type(size: number, weight: "normal" | "bold" = "normal"): this {
    this.doc.setFont("helvetica", weight);
    this.doc.setFontSize(size);
    return this;
  }

  text(text: string, x = left, y = this.y): this {
    this.doc.text(text, x, y);
    return this;
  }

  centred(text: string): this {
    this.doc.text(text, centre, this.y, { align: "center" });
    return this;
  }

  rule(weight: number, from = left, to = right): this {
    this.doc.setLineWidth(weight);
    this.doc.setDrawColor(0, 0, 0);
    this.doc.line(from, this.y, to, this.y);
    return this;
  }

  newPage(y = 15): this {
    this.doc.addPage();
    this.y = y;
    return this;
  }

  /** Before a block: when y is beyond `limit`, the block starts on a new page. */
  newPageBeyond(limit: number): this {
    return this.y > limit ? this.newPage() : this;
  }

  /** Text wrapped to the column at 4 mm a line, carried onto new pages rather than off the edge; then y moves on by `gap`. */
  wrapped(text: string, gap: number, x = left, width = textWidth): this {
    for (const line of this.doc.splitTextToSize(text, width) as string[]) {
      if (this.y > lastBaseline) this.newPage();
      this.doc.text(line, x, this.y);
      this.y += 4;
    }
    this.y += gap;
    return this;
  }

  /** A table from the current y; y is left at the table's end. */
  table(spec: TableSpec): this {
    this.kit.autoTable(this.doc, {
      startY: this.y,
      margin: { left, right: 210 - right },
      head: [spec.head],
      body: spec.body,
      foot: spec.foot ? [spec.foot] : undefined,
      showFoot: "lastPage",
      styles: { font: "helvetica", fontSize: spec.fontSize, cellPadding: spec.padding },
      headStyles: { fillColor: [40, 40, 40] },
      footStyles: { fillColor: [240, 240, 240], textColor: [0, 0, 0], fontStyle: "bold" },
    });
    this.y = (this.doc as unknown as { lastAutoTable: { finalY: number } }).lastAutoTable.finalY;
    return this;
  }

  bytes(): Uint8Array {
    return new Uint8Array(this.doc.output("arraybuffer"));
  }
}
