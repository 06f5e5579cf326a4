import { beforeEach, describe, expect, it, vi } from "vitest";

import {
  type Dictionaries,
  type TextKey,
  createLocalisation,
  documentLanguage,
  lookup,
  parseLocale,
} from "./i18n";

const root = document.documentElement;

beforeEach(() => {
  localStorage.clear();
  root.removeAttribute("lang");
});

const unknownKey = "nowhere.toBeFound" as TextKey;

describe("t", () => {
  it("fills n = 0 in both languages", () => {
    const i18n = createLocalisation();
    expect(i18n.t("patients.count", { n: 0 })).toBe("0 patients");
    i18n.setLocale("zh");
    expect(i18n.t("patients.count", { n: 0 })).toBe("0 位患者");
  });

  it("leaves placeholders visible when no parameters are given", () => {
    expect(createLocalisation().t("detail.dayOf")).toBe("Day {current} of {total}");
  });

  it("fills the given placeholders and keeps the missing ones", () => {
    const { t } = createLocalisation();
    expect(t("detail.dayOf", { current: 3 })).toBe("Day 3 of {total}");
    expect(t("detail.dayOf", { current: 3, total: 28 })).toBe("Day 3 of 28");
  });

  it("returns a key that neither language holds unchanged, in either language", () => {
    const i18n = createLocalisation();
    expect(i18n.t(unknownKey)).toBe("nowhere.toBeFound");
    expect(i18n.t(unknownKey, { n: 1 })).toBe("nowhere.toBeFound");
    i18n.setLocale("zh");
    expect(i18n.t(unknownKey)).toBe("nowhere.toBeFound");
  });

  it("looks up keys built from a stored term, and shows an unknown term's key", () => {
    const i18n = createLocalisation();
    const term: string = "弦";
    expect(i18n.t(`consult.pulse.q.${term}`)).toBe("Wiry (弦)");
    expect(i18n.t(`consult.tongue.color.${"蓝"}`)).toBe("consult.tongue.color.蓝");
    i18n.setLocale("zh");
    expect(i18n.t(`consult.pulse.q.${term}`)).toBe("弦");
  });
});

describe("lookup", () => {
  const dictionaries: Dictionaries = {
    en: { "a.both": "A {x}", "a.enOnly": "only English {x}" },
    zh: { "a.both": "甲 {x}" },
  };

  it("falls back to English when the current language lacks the key", () => {
    expect(lookup(dictionaries, "zh", "a.both")).toBe("甲 {x}");
    expect(lookup(dictionaries, "zh", "a.enOnly", { x: 1 })).toBe("only English 1");
  });

  it.each([
    ["zero", { x: 0 }, "A 0"],
    ["a negative fraction", { x: -2.5 }, "A -2.5"],
    ["empty text", { x: "" }, "A "],
    ["text", { x: "b" }, "A b"],
    ["null", { x: null }, "A {x}"],
    ["undefined", { x: undefined }, "A {x}"],
    ["an unrelated name", { y: 1 }, "A {x}"],
  ])("with %s as the parameter gives %j", (_, params, expected) => {
    expect(lookup(dictionaries, "en", "a.both", params)).toBe(expected);
  });

  it("fills every occurrence and never reads inherited object members", () => {
    const dicts: Dictionaries = { en: { k: "{n}+{n} {constructor} {toString}" }, zh: {} };
    expect(lookup(dicts, "en", "k", { n: 2 })).toBe("2+2 {constructor} {toString}");
  });
});

describe("locale choice", () => {
  it.each([
    ["en", "en"],
    ["zh", "zh"],
    [null, "en"],
    ["", "en"],
    ["ZH", "en"],
    ["zh-CN", "en"],
    [" zh", "en"],
  ] as const)("stored %j starts in %s", (stored, expected) => {
    expect(parseLocale(stored)).toBe(expected);
  });

  it("writes the choice and the document language at the start", () => {
    localStorage.setItem("tcm_locale", "fr");
    const i18n = createLocalisation();
    expect(i18n.locale).toBe("en");
    expect(localStorage.getItem("tcm_locale")).toBe("en");
    expect(root.getAttribute("lang")).toBe("en");
  });

  it("switching to Chinese sets zh-CN, stores zh, and the next start is in Chinese", () => {
    createLocalisation().setLocale("zh");
    expect(root.getAttribute("lang")).toBe("zh-CN");
    expect(localStorage.getItem("tcm_locale")).toBe("zh");

    root.removeAttribute("lang");
    const next = createLocalisation();
    expect(next.locale).toBe("zh");
    expect(next.t("nav.patients")).toBe("患者");
    expect(root.getAttribute("lang")).toBe("zh-CN");

    next.setLocale("en");
    expect(root.getAttribute("lang")).toBe(documentLanguage("en"));
    expect(localStorage.getItem("tcm_locale")).toBe("en");
  });

  it("tells subscribers about a change of language only", () => {
    const i18n = createLocalisation();
    const listener = vi.fn();
    const unsubscribe = i18n.subscribe(listener);
    i18n.setLocale("en");
    expect(listener).not.toHaveBeenCalled();
    i18n.setLocale("zh");
    expect(listener).toHaveBeenCalledTimes(1);
    unsubscribe();
    i18n.setLocale("en");
    expect(listener).toHaveBeenCalledTimes(1);
  });
});
