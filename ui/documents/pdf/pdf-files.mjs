// Node side of the layout tests (plain JavaScript, so the interface's types stay free of Node's):
// the font files of the installed font packages, and the text poppler's pdftotext reads back.

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const fontFilePaths = {
  cjk: "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
  symbols: "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
};

export function readFontFiles() {
  return { cjk: new Uint8Array(readFileSync(fontFilePaths.cjk)), symbols: new Uint8Array(readFileSync(fontFilePaths.symbols)) };
}

const folder = mkdtempSync(join(tmpdir(), "velmora-pdf-"));

export function extractPdfText(bytes, name, layout) {
  const path = join(folder, name);
  writeFileSync(path, bytes);
  const text = execFileSync("pdftotext", [...(layout ? ["-layout"] : []), path, "-"], {
    encoding: "utf8",
    stdio: ["ignore", "pipe", "ignore"],
  });
  return { text, pages: text.split("\f").length - 1, path };
}

/** The characters fontconfig finds in a font file, as code points in ascending order. */
export function fontCharset(bytes, name) {
  const path = join(folder, name);
  writeFileSync(path, bytes);
  const charset = execFileSync("fc-query", ["-f", "%{charset}", path], { encoding: "utf8" });
  return charset
    .split(/\s+/)
    .filter(Boolean)
    .flatMap((range) => {
      const [from, to = from] = range.split("-").map((hex) => parseInt(hex, 16));
      return Array.from({ length: to - from + 1 }, (_, i) => from + i);
    });
}
