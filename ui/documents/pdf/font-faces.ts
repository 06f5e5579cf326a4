// Which face prints which character. Helvetica, built into every PDF reader, prints the
// Windows-1252 set; Chinese, Japanese and Korean text goes to an embedded CJK font, and every
// other sign (blocks, check marks, Greek, Cyrillic…) to an embedded symbol font. The two embedded
// faces are added to a document only when its text needs them, and subset on output.

export type Face = "helvetica" | "cjk" | "symbols";
export type EmbeddedFace = Exclude<Face, "helvetica">;

export interface Run {
  face: Face;
  text: string;
}

// Windows-1252 signs above 0x7F outside Latin-1.
const winAnsiExtras = new Set("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");

export function faceOf(char: string): Face {
  const code = char.codePointAt(0) ?? 0;
  if ((code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0xff) || winAnsiExtras.has(char)) return "helvetica";
  // CJK radicals and punctuation onwards, except the box-drawing and block signs below them.
  if (code >= 0x2e80) return "cjk";
  return code < 0x20 ? "helvetica" : "symbols";
}

/** The text cut where the face changes; control characters stay with Helvetica. */
export function runsOf(text: string): Run[] {
  const runs: Run[] = [];
  for (const char of text) {
    const face = faceOf(char);
    const last = runs.at(-1);
    if (last && last.face === face) last.text += char;
    else runs.push({ face, text: char });
  }
  return runs;
}

export function embeddedFacesIn(text: string): Set<EmbeddedFace> {
  const faces = new Set<EmbeddedFace>();
  for (const char of text) {
    const face = faceOf(char);
    if (face !== "helvetica") faces.add(face);
  }
  return faces;
}
