// Line breaking for text of mixed scripts: between words, and between any two CJK characters.
// A line's width is the sum of its pieces' widths, as the writer's own splitter counts it, so
// each distinct word or sign is measured once however long the paragraph.

const tokenPattern = /\s+|[\u2e80-\uffff]|[^\s\u2e80-\uffff]+/gu;

/** Each paragraph of `text` broken into lines no wider than `maxWidth` by `measure`. */
export function wrapText(text: string, maxWidth: number, measure: (text: string) => number): string[] {
  const widths = new Map<string, number>();
  const widthOf = (piece: string) => {
    let width = widths.get(piece);
    if (width === undefined) {
      width = measure(piece);
      widths.set(piece, width);
    }
    return width;
  };
  const lines: string[] = [];
  for (const paragraph of text.split(/\r\n|\r|\n/)) {
    let line = "";
    let lineWidth = 0;
    const push = () => {
      lines.push(line.trimEnd());
      line = "";
      lineWidth = 0;
    };
    const add = (piece: string, width: number) => {
      line += piece;
      lineWidth += width;
    };
    for (const token of paragraph.match(tokenPattern) ?? []) {
      const width = widthOf(token);
      if (/^\s+$/u.test(token)) {
        if (line !== "") add(token, width);
        continue;
      }
      if (line !== "" && lineWidth + width > maxWidth) push();
      if (width <= maxWidth) {
        add(token, width);
        continue;
      }
      // A word longer than the whole line is cut where it must be.
      for (const char of token) {
        const charWidth = widthOf(char);
        if (line !== "" && lineWidth + charWidth > maxWidth) push();
        add(char, charWidth);
      }
    }
    push();
  }
  return lines;
}
