// A TrueType font cut down to the characters one document prints, before the PDF writer sees it.
// The writer would otherwise parse the whole 4 MB CJK font and copy its full character map and
// metrics into every document; a subset of a few dozen glyphs is parsed and embedded in
// a millisecond. Glyphs are renumbered from 1 (0 stays the missing-glyph box), composite glyphs
// bring their parts along, and hinting instructions are dropped (the writer embeds no hinting
// programs for them to call). Only characters of the Basic Multilingual Plane are mapped, as
// the writer looks characters up one UTF-16 unit at a time.

interface TableRecord {
  offset: number;
  length: number;
}

export interface TrueTypeFont {
  bytes: Uint8Array;
  view: DataView;
  tables: Map<string, TableRecord>;
  numGlyphs: number;
  numberOfHMetrics: number;
  longLoca: boolean;
  /** The glyph id of a character, 0 when the font has none. */
  glyphOf: (code: number) => number;
}

const required = ["head", "hhea", "maxp", "hmtx", "loca", "glyf", "cmap"];
/** Tables carried over as they are (the glyph tables and their counts are rebuilt). */
const copied = ["OS/2", "name"];

function tag(view: DataView, at: number): string {
  return String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));
}

export function readTrueType(bytes: Uint8Array): TrueTypeFont {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < 12) throw new Error("Not a TrueType font: the file is too short");
  const version = view.getUint32(0);
  if (version !== 0x00010000 && tag(view, 0) !== "true") {
    throw new Error(`Not a TrueType font with glyph outlines (${tag(view, 0) === "OTTO" ? "CFF outlines" : "unknown format"})`);
  }
  const tables = new Map<string, TableRecord>();
  for (let i = 0, at = 12; i < view.getUint16(4); i++, at += 16) {
    const record = { offset: view.getUint32(at + 8), length: view.getUint32(at + 12) };
    if (record.offset + record.length > bytes.length) throw new Error(`The font's ${tag(view, at)} table runs past the end of the file`);
    tables.set(tag(view, at), record);
  }
  for (const name of required) if (!tables.has(name)) throw new Error(`The font has no ${name} table`);
  const at = (name: string) => tables.get(name)!.offset;
  return {
    bytes,
    view,
    tables,
    numGlyphs: view.getUint16(at("maxp") + 4),
    numberOfHMetrics: view.getUint16(at("hhea") + 34),
    longLoca: view.getInt16(at("head") + 50) === 1,
    glyphOf: characterMap(view, at("cmap")),
  };
}

/** The font's Unicode character map: a full-range (format 12) table when it has one, else the BMP one (format 4). */
function characterMap(view: DataView, cmap: number): (code: number) => number {
  const subtables = new Map<string, number>();
  for (let i = 0, at = cmap + 4; i < view.getUint16(cmap + 2); i++, at += 8) {
    const offset = cmap + view.getUint32(at + 4);
    subtables.set(`${view.getUint16(at)}.${view.getUint16(at + 2)}.${view.getUint16(offset)}`, offset);
  }
  const full = subtables.get("3.10.12") ?? subtables.get("0.4.12") ?? subtables.get("0.6.12");
  if (full !== undefined) return (code) => format12(view, full, code);
  const bmp = subtables.get("3.1.4") ?? subtables.get("0.3.4") ?? subtables.get("0.4.4") ?? subtables.get("0.6.4");
  if (bmp !== undefined) return (code) => (code > 0xffff ? 0 : format4(view, bmp, code));
  throw new Error("The font has no Unicode character map");
}

function format4(view: DataView, table: number, code: number): number {
  const segments = view.getUint16(table + 6) / 2;
  const ends = table + 14;
  const starts = ends + segments * 2 + 2;
  const deltas = starts + segments * 2;
  const rangeOffsets = deltas + segments * 2;
  let low = 0;
  let high = segments - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (view.getUint16(ends + middle * 2) < code) low = middle + 1;
    else high = middle;
  }
  const start = view.getUint16(starts + low * 2);
  if (code < start || code > view.getUint16(ends + low * 2)) return 0;
  const delta = view.getUint16(deltas + low * 2);
  const rangeOffset = view.getUint16(rangeOffsets + low * 2);
  if (rangeOffset === 0) return (code + delta) & 0xffff;
  const glyph = view.getUint16(rangeOffsets + low * 2 + rangeOffset + (code - start) * 2);
  return glyph === 0 ? 0 : (glyph + delta) & 0xffff;
}

function format12(view: DataView, table: number, code: number): number {
  let low = 0;
  let high = view.getUint32(table + 12) - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    const group = table + 16 + middle * 12;
    if (code < view.getUint32(group)) high = middle - 1;
    else if (code > view.getUint32(group + 4)) low = middle + 1;
    else return view.getUint32(group + 8) + code - view.getUint32(group);
  }
  return 0;
}

/** The glyph's outline data as the font stores it (empty for a glyph without outline). */
export function glyphData(font: TrueTypeFont, glyph: number): Uint8Array {
  if (glyph >= font.numGlyphs) return new Uint8Array();
  const loca = font.tables.get("loca")!.offset;
  const offset = (i: number) => (font.longLoca ? font.view.getUint32(loca + i * 4) : font.view.getUint16(loca + i * 2) * 2);
  const start = font.tables.get("glyf")!.offset + offset(glyph);
  return font.bytes.subarray(start, Math.max(start, font.tables.get("glyf")!.offset + offset(glyph + 1)));
}

export function horizontalMetrics(font: TrueTypeFont, glyph: number): { advance: number; lsb: number } {
  const hmtx = font.tables.get("hmtx")!.offset;
  const long = Math.min(glyph, font.numberOfHMetrics - 1);
  const advance = font.view.getUint16(hmtx + long * 4);
  const lsb =
    glyph < font.numberOfHMetrics
      ? font.view.getInt16(hmtx + glyph * 4 + 2)
      : font.view.getInt16(hmtx + font.numberOfHMetrics * 4 + (glyph - font.numberOfHMetrics) * 2);
  return { advance, lsb };
}

const moreComponents = 0x0020;
const argsAreWords = 0x0001;
const haveScale = 0x0008;
const haveXYScale = 0x0040;
const haveTwoByTwo = 0x0080;
const haveInstructions = 0x0100;

/** Where each component's glyph id sits in a composite glyph, and where its component list ends. */
export function compositeParts(data: Uint8Array): { glyphAt: number[]; end: number; lastFlagsAt: number } {
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  const glyphAt: number[] = [];
  let at = 10;
  let flags: number;
  let lastFlagsAt: number;
  do {
    lastFlagsAt = at;
    flags = view.getUint16(at);
    glyphAt.push(at + 2);
    at += 4 + (flags & argsAreWords ? 4 : 2);
    at += flags & haveTwoByTwo ? 8 : flags & haveXYScale ? 4 : flags & haveScale ? 2 : 0;
  } while (flags & moreComponents);
  return { glyphAt, end: at, lastFlagsAt };
}

/** The glyph without its hinting instructions, composite parts renumbered by `renumber`. */
function rewriteGlyph(data: Uint8Array, renumber: (glyph: number) => number): Uint8Array {
  if (data.length === 0) return data;
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  const contours = view.getInt16(0);
  if (contours >= 0) {
    const lengthAt = 10 + contours * 2;
    const instructions = view.getUint16(lengthAt);
    const out = new Uint8Array(data.length - instructions);
    out.set(data.subarray(0, lengthAt));
    out.set(data.subarray(lengthAt + 2 + instructions), lengthAt + 2);
    return out;
  }
  const parts = compositeParts(data);
  const out = data.slice(0, parts.end);
  const outView = new DataView(out.buffer);
  for (const at of parts.glyphAt) outView.setUint16(at, renumber(view.getUint16(at)));
  outView.setUint16(parts.lastFlagsAt, outView.getUint16(parts.lastFlagsAt) & ~haveInstructions);
  return out;
}

class Writer {
  private bytes: Uint8Array;
  private view: DataView;
  length = 0;

  constructor(size: number) {
    this.bytes = new Uint8Array(size);
    this.view = new DataView(this.bytes.buffer);
  }

  u16(value: number): this {
    this.view.setUint16(this.length, value);
    this.length += 2;
    return this;
  }

  i16(value: number): this {
    this.view.setInt16(this.length, value);
    this.length += 2;
    return this;
  }

  u32(value: number): this {
    this.view.setUint32(this.length, value);
    this.length += 4;
    return this;
  }

  put(data: Uint8Array): this {
    this.bytes.set(data, this.length);
    this.length += data.length;
    return this;
  }

  done(): Uint8Array {
    return this.bytes.subarray(0, this.length);
  }
}

/** A format 4 map of the characters to their new glyphs, with runs of consecutive codes and glyphs as one segment. */
function encodeCmap(mapped: readonly [number, number][]): Uint8Array {
  const segments: { start: number; end: number; delta: number }[] = [];
  for (const [code, glyph] of mapped) {
    const last = segments.at(-1);
    const delta = (glyph - code) & 0xffff;
    if (last && code === last.end + 1 && delta === last.delta) last.end = code;
    else segments.push({ start: code, end: code, delta });
  }
  segments.push({ start: 0xffff, end: 0xffff, delta: 1 });
  const count = segments.length;
  const searchRange = 2 ** Math.floor(Math.log2(count)) * 2;
  const subtableLength = 16 + count * 8;
  const out = new Writer(12 + subtableLength);
  out.u16(0).u16(1).u16(3).u16(1).u32(12);
  out.u16(4).u16(subtableLength).u16(0).u16(count * 2).u16(searchRange).u16(Math.log2(searchRange / 2)).u16(count * 2 - searchRange);
  for (const segment of segments) out.u16(segment.end);
  out.u16(0);
  for (const segment of segments) out.u16(segment.start);
  for (const segment of segments) out.u16(segment.delta);
  for (let i = 0; i < count; i++) out.u16(0);
  return out.done();
}

function checksum(data: Uint8Array): number {
  let sum = 0;
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  const whole = data.length & ~3;
  for (let at = 0; at < whole; at += 4) sum = (sum + view.getUint32(at)) >>> 0;
  if (whole < data.length) {
    let tail = 0;
    for (let at = whole; at < whole + 4; at++) tail = (tail << 8) | (at < data.length ? data[at] : 0);
    sum = (sum + (tail >>> 0)) >>> 0;
  }
  return sum;
}

function tagValue(name: string): number {
  return ((name.charCodeAt(0) << 24) | (name.charCodeAt(1) << 16) | (name.charCodeAt(2) << 8) | name.charCodeAt(3)) >>> 0;
}

function assemble(tables: Map<string, Uint8Array>): Uint8Array {
  const tags = [...tables.keys()].sort();
  const padded = (length: number) => (length + 3) & ~3;
  const header = 12 + tags.length * 16;
  const size = tags.reduce((sum, name) => sum + padded(tables.get(name)!.length), header);
  const out = new Writer(size);
  const entrySelector = Math.floor(Math.log2(tags.length));
  out.u32(0x00010000).u16(tags.length).u16(2 ** entrySelector * 16).u16(entrySelector).u16(tags.length * 16 - 2 ** entrySelector * 16);
  let offset = header;
  for (const name of tags) {
    const data = tables.get(name)!;
    out.u32(tagValue(name)).u32(checksum(data)).u32(offset).u32(data.length);
    offset += padded(data.length);
  }
  let headAt = 0;
  for (const name of tags) {
    if (name === "head") headAt = out.length;
    out.put(tables.get(name)!);
    out.length = padded(out.length);
  }
  const font = out.done();
  new DataView(font.buffer).setUint32(headAt + 8, (0xb1b0afba - checksum(font)) >>> 0);
  return font;
}

/** The font with only the glyphs of `codes` (and the parts of composite ones); codes it lacks are left out. */
export function subsetFont(font: TrueTypeFont, codes: Iterable<number>): Uint8Array {
  const glyphs = [0];
  const renumbered = new Map<number, number>([[0, 0]]);
  const take = (glyph: number) => {
    if (!renumbered.has(glyph)) {
      renumbered.set(glyph, glyphs.length);
      glyphs.push(glyph);
    }
    return renumbered.get(glyph)!;
  };
  const mapped: [number, number][] = [];
  for (const code of [...new Set(codes)].sort((a, b) => a - b)) {
    const glyph = code <= 0xffff ? font.glyphOf(code) : 0;
    if (glyph !== 0 && glyph < font.numGlyphs) mapped.push([code, take(glyph)]);
  }
  // Parts of composite glyphs, and their parts in turn.
  for (let i = 0; i < glyphs.length; i++) {
    const data = glyphData(font, glyphs[i]);
    if (data.length > 0 && new DataView(data.buffer, data.byteOffset).getInt16(0) < 0) {
      for (const at of compositeParts(data).glyphAt) take(new DataView(data.buffer, data.byteOffset).getUint16(at));
    }
  }

  const outlines = glyphs.map((glyph) => rewriteGlyph(glyphData(font, glyph), (part) => renumbered.get(part) ?? 0));
  const glyf = new Writer(outlines.reduce((sum, data) => sum + ((data.length + 3) & ~3), 0));
  const loca = new Writer((glyphs.length + 1) * 4);
  for (const data of outlines) {
    loca.u32(glyf.length);
    glyf.put(data);
    glyf.length = (glyf.length + 3) & ~3;
  }
  loca.u32(glyf.length);

  const hmtx = new Writer(glyphs.length * 4);
  for (const glyph of glyphs) {
    const metrics = horizontalMetrics(font, glyph);
    hmtx.u16(metrics.advance).i16(metrics.lsb);
  }

  const original = (name: string) => {
    const table = font.tables.get(name)!;
    return font.bytes.slice(table.offset, table.offset + table.length);
  };
  const head = original("head");
  new DataView(head.buffer).setUint32(8, 0);
  new DataView(head.buffer).setInt16(50, 1);
  const hhea = original("hhea");
  new DataView(hhea.buffer).setUint16(34, glyphs.length);
  const maxp = original("maxp");
  new DataView(maxp.buffer).setUint16(4, glyphs.length);

  const tables = new Map<string, Uint8Array>([
    ["head", head],
    ["hhea", hhea],
    ["maxp", maxp],
    ["hmtx", hmtx.done()],
    ["loca", loca.done()],
    ["glyf", glyf.done()],
    ["cmap", encodeCmap(mapped)],
  ]);
  for (const name of copied) if (font.tables.has(name)) tables.set(name, original(name));
  if (font.tables.has("post") && font.tables.get("post")!.length >= 32) {
    // Version 3: no glyph names, which would have to be renumbered too.
    const post = original("post").slice(0, 32);
    new DataView(post.buffer).setUint32(0, 0x00030000);
    tables.set("post", post);
  }
  return assemble(tables);
}
