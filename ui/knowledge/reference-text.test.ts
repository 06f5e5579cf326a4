import { describe, expect, it } from "vitest";

import {
  acupointActionChips,
  acupointActionsText,
  asList,
  cardVariant,
  compositionView,
  displayNames,
  presentVariant,
} from "./reference-text";

describe("displayNames", () => {
  it.each([
    ["en", { name_cn: "黄芪", name_en: "Astragalus" }, { main: "Astragalus", secondary: "黄芪" }],
    ["zh", { name_cn: "黄芪", name_en: "Astragalus" }, { main: "黄芪", secondary: "Astragalus" }],
    // No English name: the Chinese name leads and nothing follows it.
    ["en", { name_cn: "黄芪", name_en: "" }, { main: "黄芪", secondary: "" }],
    ["en", { name_cn: "黄芪" }, { main: "黄芪", secondary: "" }],
    ["zh", { name_cn: "黄芪" }, { main: "黄芪", secondary: "" }],
  ] as const)("in %s, %j reads %j", (locale, record, expected) => {
    expect(displayNames(record, locale)).toEqual(expected);
  });
});

describe("language variants of acupoint fields", () => {
  it.each([
    // [locale, chinese, english, on a card, in the dialog]
    ["en", "胃经", "Stomach", "Stomach", "Stomach"],
    ["en", "胃经", "", "胃经", ""],
    ["en", "胃经", undefined, "胃经", "胃经"],
    ["zh", "胃经", "Stomach", "胃经", "胃经"],
    ["zh", "胃经", undefined, "胃经", "胃经"],
  ] as const)("%s: %s / %j gives card %j and dialog %j", (locale, chinese, english, card, dialog) => {
    expect(cardVariant(chinese, english, locale)).toBe(card);
    expect(presentVariant(chinese, english, locale)).toBe(dialog);
  });

  it.each([
    ["en", { actions: ["健脾", "和胃"], actions_en: ["Strengthen spleen", "Harmonise stomach"] }, "Strengthen spleen; Harmonise stomach"],
    ["zh", { actions: ["健脾", "和胃"], actions_en: ["Strengthen spleen"] }, "健脾、和胃"],
    // An English list that came empty hides the row in English rather than falling back.
    ["en", { actions: ["健脾"], actions_en: [] }, ""],
    ["en", { actions: ["健脾", "和胃"] }, "健脾; 和胃"],
    ["zh", { actions: "健脾和胃" }, "健脾和胃"],
  ] as const)("card actions in %s of %j read %j", (locale, point, expected) => {
    expect(acupointActionsText(point, locale)).toBe(expected);
  });

  it.each([
    ["en", { actions: ["健脾"], actions_en: ["Strengthen spleen"] }, ["Strengthen spleen"]],
    ["en", { actions: ["健脾"], actions_en: [] }, ["健脾"]],
    ["en", { actions: ["健脾"], actions_en: "Strengthen spleen" }, ["健脾"]],
    ["zh", { actions: ["健脾"], actions_en: ["Strengthen spleen"] }, ["健脾"]],
    ["zh", { actions: "健脾" }, ["健脾"]],
    ["zh", {}, []],
  ] as const)("dialog action chips in %s of %j are %j", (locale, point, expected) => {
    expect(acupointActionChips(point, locale)).toEqual(expected);
  });

  it("reads a single text as a one-entry list and nothing as none", () => {
    expect(asList(["合谷", "太冲"])).toEqual(["合谷", "太冲"]);
    expect(asList("合谷")).toEqual(["合谷"]);
    expect(asList("")).toEqual([]);
    expect(asList(undefined)).toEqual([]);
  });
});

describe("compositionView", () => {
  it.each([
    [
      [{ herb: "柴胡", dosage: "24g" }, { herb: "黄芩" }, "生姜 三片", { herb: "甘草", dosage: "" }],
      { chips: ["柴胡 24g", "黄芩", "生姜 三片", "甘草"] },
    ],
    [{ 柴胡: "24g" }, { text: '{"柴胡":"24g"}' }],
    ["柴胡、黄芩", { text: '"柴胡、黄芩"' }],
    [[], null],
    [undefined, null],
    [null, null],
  ])("%j shows as %j", (composition, expected) => {
    expect(compositionView(composition)).toEqual(expected);
  });
});
