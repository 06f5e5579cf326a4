import { describe, expect, it } from "vitest";
import { cleanX12, holdsLatinLetter } from "./x12-text";

describe("cleanX12", () => {
  it.each([
    ["García", "Garcia"],
    ["Zoë Brontë-Åström", "Zoe Bronte-Astrom"],
    ["Straße", "Strasse"],
    ["1 Elm\tSt", "1 Elm St"],
    ["line\r\nbreak", "line break"],
    ["no\u00a0break", "no break"],
    ["张伟", ""],
    ["Li 张 Wei", "Li Wei"],
    ["  *~:^Acme^~*:  ", "Acme"],
    ["O'Neil & Sons, Inc. #4 (West)", "O'Neil & Sons, Inc. #4 (West)"],
    ["emoji 🙂 gone", "emoji gone"],
    ["back`tick", "backtick"],
  ])("cleans %j to %j", (value, cleaned) => {
    expect(cleanX12(value)).toBe(cleaned);
  });

  it.each([
    ["García", true],
    ["张伟", false],
    ["---", false],
    ["", false],
  ])("says whether %j keeps a Latin letter", (value, holds) => {
    expect(holdsLatinLetter(value)).toBe(holds);
  });
});
