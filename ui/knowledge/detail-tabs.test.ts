import { describe, expect, it } from "vitest";

import type { Acupoint, Formula, Herb } from "../cloud/types";
import { detailTabs } from "./detail-tabs";

const labels = (tabs: ReturnType<typeof detailTabs>) => tabs.map((tab) => [tab.label, tab.rows.map((row) => row.label)]);

describe("detailTabs", () => {
  it("gives a herb Overview, Usage and Safety, leaving out empty rows", () => {
    const herb: Herb = {
      id: "h1",
      name_cn: "黄芪",
      properties: "甘，微温",
      meridians: "脾经、肺经",
      functions: "",
      dosage_range: "9–30 g",
      contraindications: "表实邪盛者忌用",
      source_book: "神农本草经",
    };
    expect(labels(detailTabs("herb", herb, "en"))).toEqual([
      ["detail.tabOverview", ["detail.properties", "detail.meridians", "detail.sourceBook"]],
      ["detail.tabUsage", ["detail.dosage"]],
      ["detail.tabSafety", ["detail.contraindications"]],
    ]);
  });

  it("gives a formula its composition, modifications and chips", () => {
    const formula: Formula = {
      id: "f1",
      name_cn: "小柴胡汤",
      source: "伤寒论",
      actions: ["和解少阳"],
      composition: [{ herb: "柴胡", dosage: "24g" }, { herb: "黄芩", dosage: "9g" }],
      symptoms: [],
      modifications: { 口渴: "去半夏，加天花粉" },
      related_formulas: ["大柴胡汤"],
    };
    const [overview, clinical, usage] = detailTabs("formula", formula, "zh");
    expect(overview.rows).toEqual([
      { label: "detail.source", text: "伤寒论" },
      { label: "detail.actions", chips: ["和解少阳"] },
      { label: "detail.composition", chips: ["柴胡 24g", "黄芩 9g"] },
    ]);
    expect(clinical.rows).toEqual([
      { label: "detail.modifications", lines: [["口渴", "去半夏，加天花粉"]] },
      { label: "detail.relatedFormulas", chips: ["大柴胡汤"] },
    ]);
    expect(usage).toEqual({ label: "detail.tabUsage", rows: [] });
  });

  it("shows no composition chips for a composition that is not a list", () => {
    const formula: Formula = { id: "f2", name_cn: "某方", composition: { 柴胡: "24g" } };
    expect(detailTabs("formula", formula, "en")[0].rows).toEqual([]);
  });

  const point: Acupoint = {
    id: "p1",
    name_cn: "足三里",
    code: "ST36",
    meridian: "胃经",
    meridian_en: "Stomach",
    category: "合穴",
    category_en: "",
    location_desc: "犊鼻下3寸",
    actions: ["健脾和胃"],
    actions_en: [],
    needling_method: "直刺",
    needling_method_en: "Perpendicular insertion",
    needling_depth: "1–2 寸",
    combinations: "合谷",
  };

  it.each([
    [
      "en",
      [
        { label: "detail.code", text: "ST36" },
        { label: "detail.meridians", text: "Stomach" },
        // An English category that came empty hides the row; an absent one falls back.
        { label: "detail.location", text: "犊鼻下3寸" },
        { label: "detail.actions", chips: ["健脾和胃"] },
      ],
      "Perpendicular insertion",
    ],
    [
      "zh",
      [
        { label: "detail.code", text: "ST36" },
        { label: "detail.meridians", text: "胃经" },
        { label: "detail.category", text: "合穴" },
        { label: "detail.location", text: "犊鼻下3寸" },
        { label: "detail.actions", chips: ["健脾和胃"] },
      ],
      "直刺",
    ],
  ] as const)("gives an acupoint in %s its variant rows", (locale, overview, method) => {
    const tabs = detailTabs("acupoint", point, locale);
    expect(tabs.map((tab) => tab.label)).toEqual(["detail.tabOverview", "detail.tabNeedling", "detail.tabSafety"]);
    expect(tabs[0].rows).toEqual(overview);
    expect(tabs[1].rows).toEqual([
      { label: "detail.needlingMethod", text: method },
      { label: "detail.needlingDepth", text: "1–2 寸" },
      { label: "detail.combinations", chips: ["合谷"] },
    ]);
  });
});
