// Line breaking for text of mixed scripts: between words, and between any two CJK characters.

const tokenPattern = /\s+|[\u2e80-\uffff]|[^\s\u2e80-\uffff]+/gu;

/** Each paragraph of `text` broken into lines no wider than `maxWidth` by `measure`. */
export function wrapText(text: string, maxWidth: number, measure: (text: string) => number): string[] {
  const lines: string[] = [];
  for (const paragraph of text.split(/\r\n|\r|\n/)) {
    let line = "";
    const push = () => {
      lines.push(line.trimEnd());
      line = "";
    };
    for (const token of paragraph.match(tokenPattern) ?? []) {
      if (/^\s+$/u.test(token)) {
        if (line !== "") line += token;
        continue;
      }
      if (line !== "" && measure(line + token) > maxWidth) push();
      if (measure(token) <= maxWidth) {
        line += token;
        continue;
      }
      // A word longer than the whole line is cut where it must be.
      for (const char of token) {
        if (line !== "" && measure(line + char) > maxWidth) push();
        line += char;
      }
    }
    push();
  }
  return lines;
}
