import { describe, expect, it } from "vitest";

import { lookupName, pickRecord, type ReferenceKind } from "./reference-lookup";

describe("lookupName", () => {
  it.each([
    ["Zusanli (足三里)", "足三里"],
    ["Zusanli（足三里）", "足三里"],
    ["Zusanli (足三里）", "足三里"],
    ["ST36 （足三里) Stomach 36", "足三里"],
    ["Hegu (合谷) and Taichong (太冲)", "合谷"],
    ["小柴胡汤加减", "小柴胡汤加减"],
    ["Open (bracket", "Open (bracket"],
  ])("%s looks up %s", (name, expected) => {
    expect(lookupName(name)).toBe(expected);
  });
});

const record = (id: string, name_cn: string) => ({ id, name_cn });

describe("pickRecord", () => {
  const formulas = [record("a", "大柴胡汤"), record("b", "小柴胡汤"), record("c", "柴胡桂枝汤")];
  const points = [record("p1", "足三里穴"), record("p2", "足三里"), record("p3", "三里")];

  it.each<[ReferenceKind, ReturnType<typeof record>[], string, string | undefined]>([
    // Formulas match by prefix, so a modified formula finds its base even when it is not first.
    ["formula", formulas, "小柴胡汤加减", "b"],
    ["formula", formulas, "小柴胡汤", "b"],
    ["formula", formulas, "桂枝汤", "a"],
    // Herbs and points match exactly; a longer or shorter name does not count.
    ["acupoint", points, "足三里", "p2"],
    ["acupoint", points, "里", "p1"],
    ["herb", [record("h1", "人参叶"), record("h2", "人参")], "人参", "h2"],
    ["herb", [record("h1", "人参叶")], "人参", "h1"],
    ["herb", [], "人参", undefined],
  ])("%s among %j for %s is %s", (kind, records, lookup, expected) => {
    expect(pickRecord(kind, records, lookup)?.id).toBe(expected);
  });

  it("never takes a formula without a Chinese name as a prefix of everything", () => {
    expect(pickRecord("formula", [record("x", ""), record("b", "小柴胡汤")], "小柴胡汤")?.id).toBe("b");
  });
});
