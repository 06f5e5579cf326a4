// @vitest-environment node
import { jsPDF } from "jspdf";
import { beforeAll, describe, expect, it } from "vitest";
import { fontCharset, readFontFiles } from "./pdf-files.mjs";
import { compositeParts, glyphData, horizontalMetrics, readTrueType, subsetFont, type TrueTypeFont } from "./font-subset";

// The writer's own font parser, as a second reader of what the subsetter writes.
interface WriterFont {
  characterToGlyph(code: number): number;
  widthOfGlyph(glyph: number): number;
  maxp: { numGlyphs: number };
}
const writerParse = (bytes: Uint8Array) => (jsPDF.API as unknown as { TTFFont: { open(bytes: Uint8Array): WriterFont } }).TTFFont.open(bytes);

const codes = (text: string) => [...text].map((char) => char.codePointAt(0)!);

/**
 * What a glyph draws, whatever its number: a simple glyph's outline without its hinting
 * instructions (and without the zeros that align it to four bytes), a composite glyph's
 * placement of what its parts draw.
 */
function drawing(font: TrueTypeFont, glyph: number): unknown {
  const data = glyphData(font, glyph);
  if (data.length === 0) return [];
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  const contours = view.getInt16(0);
  if (contours < 0) {
    const parts = compositeParts(data);
    const placement = [...data.subarray(0, parts.end)];
    for (const at of parts.glyphAt) placement[at] = placement[at + 1] = 0;
    return { placement, parts: parts.glyphAt.map((at) => drawing(font, view.getUint16(at))) };
  }
  const lengthAt = 10 + contours * 2;
  const bytes = [...data.subarray(0, lengthAt), ...data.subarray(lengthAt + 2 + view.getUint16(lengthAt))];
  while (bytes.at(-1) === 0) bytes.pop();
  return bytes;
}

let cjk: TrueTypeFont;
let symbols: TrueTypeFont;
beforeAll(() => {
  const files = readFontFiles();
  cjk = readTrueType(files.cjk);
  symbols = readTrueType(files.symbols);
});

describe("subsetFont", { timeout: 60_000 }, () => {
  it("keeps each character's outline and width under a new glyph number, read back by the PDF writer", () => {
    const text = "张伟肝郁气滞 ：，。";
    const subset = subsetFont(cjk, codes(`${text}张`));
    expect(subset.length).toBeLessThan(20_000);
    const back = readTrueType(subset);
    const writer = writerParse(subset);
    const glyphsSeen = new Set<number>();
    for (const code of codes(text)) {
      const before = cjk.glyphOf(code);
      const after = back.glyphOf(code);
      expect(after, String.fromCodePoint(code)).toBeGreaterThan(0);
      expect(writer.characterToGlyph(code)).toBe(after);
      expect(drawing(back, after)).toEqual(drawing(cjk, before));
      expect(horizontalMetrics(back, after)).toEqual(horizontalMetrics(cjk, before));
      glyphsSeen.add(after);
    }
    // The missing-glyph box, one glyph per distinct character and the parts they are drawn from.
    expect(writer.maxp.numGlyphs).toBeGreaterThanOrEqual(glyphsSeen.size + 1);
    expect(writer.maxp.numGlyphs).toBeLessThan(40);
    expect(back.glyphOf("A".codePointAt(0)!)).toBe(0);
  });

  it("brings the parts of composite glyphs along, renumbered", () => {
    // Any character the symbol font draws from parts will do.
    let composite = 0;
    for (let code = 0x100; code < 0x2e80 && !composite; code++) {
      const data = glyphData(symbols, symbols.glyphOf(code));
      if (symbols.glyphOf(code) && data.length && new DataView(data.buffer, data.byteOffset).getInt16(0) < 0) composite = code;
    }
    expect(composite).toBeGreaterThan(0);
    const back = readTrueType(subsetFont(symbols, [composite, 0x2588]));
    const partsOf = (font: TrueTypeFont, glyph: number) => {
      const data = glyphData(font, glyph);
      const view = new DataView(data.buffer, data.byteOffset);
      return compositeParts(data).glyphAt.map((at) => view.getUint16(at));
    };
    const originalParts = partsOf(symbols, symbols.glyphOf(composite));
    const subsetParts = partsOf(back, back.glyphOf(composite));
    expect(subsetParts).toHaveLength(originalParts.length);
    subsetParts.forEach((part, i) => {
      expect(part).toBeLessThan(back.numGlyphs);
      expect(drawing(back, part)).toEqual(drawing(symbols, originalParts[i]));
    });
    expect(drawing(back, back.glyphOf(0x2588))).toEqual(drawing(symbols, symbols.glyphOf(0x2588)));
  });

  it("writes a font that fontconfig reads with exactly the characters asked for", () => {
    const listed = fontCharset(subsetFont(cjk, codes("张伟肝郁气滞")), "subset.ttf");
    expect(listed).toEqual(codes("张伟肝郁气滞").sort((a, b) => a - b));
  });

  it("refuses fonts without TrueType outlines", () => {
    expect(() => readTrueType(new TextEncoder().encode("OTTO\0\0\0\0\0\0\0\0"))).toThrow(/CFF outlines/);
    expect(() => readTrueType(new Uint8Array(4))).toThrow(/too short/);
  });
});
