import { describe, expect, it } from "vitest";

import { clipText, normaliseExcerpt, relevanceView } from "./classic-passages";

describe("normaliseExcerpt", () => {
  it.each([
    ["天地  之\n道", "天地 之道"],
    ["  天地之道\r\n\r\n  阴阳也  \n", "天地之道阴阳也"],
    ["一\t\t二 \t 三", "一 二 三"],
    ["\n \n", ""],
  ])("%j reads %j", (excerpt, expected) => {
    expect(normaliseExcerpt(excerpt)).toBe(expected);
  });
});

describe("clipText", () => {
  it.each([
    ["甲".repeat(200), "甲".repeat(200)],
    ["甲".repeat(201), `${"甲".repeat(200)}...`],
    // A character outside the basic plane counts once, and is never cut in half.
    [`${"甲".repeat(199)}𠀀乙`, `${"甲".repeat(199)}𠀀...`],
  ])("clips %#", (text, expected) => {
    expect(clipText(text)).toBe(expected);
  });
});

describe("relevanceView", () => {
  it.each([
    [0.834, "83.4%", "83%"],
    [0.835, "83.5%", "84%"],
    [1, "100%", "100%"],
    [0, "0%", "0%"],
  ])("%d fills %s and reads %s", (score, fill, label) => {
    expect(relevanceView(score)).toEqual({ fill, label });
  });
});
