// Text rules of the classical-passage views.

/** Joins hard-wrapped lines without a separator (Chinese has no spaces between lines). */
export function normaliseExcerpt(excerpt: string): string {
  return excerpt
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "")
    .join("")
    .replace(/[ \t]+/g, " ")
    .trim();
}

/** The first `limit` characters, with "..." when there were more. */
export function clipText(text: string, limit = 200): string {
  const characters = Array.from(text);
  return characters.length > limit ? `${characters.slice(0, limit).join("")}...` : text;
}

export interface RelevanceView {
  /** The bar's fill, unrounded. */
  fill: string;
  label: string;
}

export function relevanceView(score: number): RelevanceView {
  const percent = score * 100;
  // Rounded away from float noise only: 0.834 fills 83.4 %, not 83.39999999999999 %.
  return { fill: `${Number(percent.toFixed(6))}%`, label: `${Math.round(percent)}%` };
}
