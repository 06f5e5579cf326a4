import { describe, expect, it } from "vitest";

import { acupointChips, adherence, formulaSummary, planProgress, visitHistory } from "./plan-progress";

const march = { started_on: "2025-03-01", ends_on: "2025-03-29" };

describe("planProgress", () => {
  it.each([
    ["2025-02-10", 1, 0],
    ["2025-03-01", 1, 0],
    ["2025-03-02", 2, 1],
    ["2025-03-28", 28, 27],
    ["2025-03-29", 28, 28],
    ["2025-05-01", 28, 28],
  ])("on %s shows day %i of 28", (today, current, elapsed) => {
    expect(planProgress(march, today)).toMatchObject({ total: 28, current, elapsed });
  });

  it("fills the bar by elapsed days and never past 100", () => {
    expect(planProgress(march, "2025-03-15")?.percent).toBeCloseTo(50);
    expect(planProgress(march, "2026-01-01")?.percent).toBe(100);
    expect(planProgress(march, "2025-01-01")?.percent).toBe(0);
  });

  it("counts whole calendar days across the spring clock change", () => {
    // 9 March 2025 is 23 hours long in the United States.
    expect(planProgress({ started_on: "2025-03-08", ends_on: "2025-03-15" }, "2025-03-10")).toMatchObject({
      total: 7,
      current: 3,
    });
  });

  it("gives nothing for a plan date that is not a date", () => {
    expect(planProgress({ started_on: "soon", ends_on: "2025-03-29" }, "2025-03-02")).toBeNull();
  });
});

describe("adherence", () => {
  const session = (date: string, done: boolean) => ({ scheduled_date: date, completed_at: done ? "t" : null });
  const dueFive = (doneCount: number) => [
    ...Array.from({ length: 5 }, (_, i) => session(`2025-03-0${i + 1}`, i < doneCount)),
    session("2025-03-20", false),
    session("2025-03-21", true),
  ];

  it.each([
    [4, 80, "success"],
    [3, 60, "warning"],
    [5, 100, "success"],
  ])("%i of 5 due sessions done is %i%% in the %s colours; later sessions do not count", (done, percent, tone) => {
    expect(adherence(dueFive(done), "2025-03-05")).toEqual({ due: 5, done, percent, tone });
  });

  it("rounds to a whole percent and is 0 with nothing due", () => {
    expect(adherence([session("2025-03-01", true), session("2025-03-02", false), session("2025-03-03", false)], "2025-03-03").percent).toBe(33);
    expect(adherence([session("2025-03-09", true)], "2025-03-03")).toMatchObject({ due: 0, percent: 0 });
  });
});

describe("visitHistory", () => {
  const visit = (diagnosis: unknown) => ({ diagnosis: typeof diagnosis === "string" ? diagnosis : JSON.stringify(diagnosis) });
  const pattern = (cn: string, en?: string) => ({ pattern_name_cn: cn, pattern_name_en: en });
  const formula = (cn: string, en?: string) => ({ formula_name_cn: cn, formula_name_en: en });

  it("takes the pattern counted first when two are seen equally often", () => {
    const visits = [
      visit({ patterns: [pattern("肝郁气滞", "Liver qi stagnation")] }),
      visit({ patterns: [pattern("脾虚", "Spleen deficiency"), pattern("肝郁气滞", "Liver qi stagnation")] }),
      visit({ patterns: [pattern("脾虚", "Spleen deficiency")] }),
    ];
    expect(visitHistory(visits, "en").topPattern).toEqual({ name: "Liver qi stagnation", count: 2 });
    expect(visitHistory(visits, "zh").topPattern).toEqual({ name: "肝郁气滞", count: 2 });
  });

  it("counts under the display name, falling back to the other language", () => {
    const visits = [visit({ patterns: [pattern("血瘀")] }), visit({ patterns: [pattern("血瘀", "Blood stasis")] })];
    expect(visitHistory(visits, "en").topPattern).toEqual({ name: "血瘀", count: 1 });
    expect(visitHistory(visits, "zh").topPattern).toEqual({ name: "血瘀", count: 2 });
  });

  it("lists at most three formulas in visit order without repeats or empty names", () => {
    const visits = [
      visit({ herbal_treatment: [formula("逍遥散", "Xiaoyao San"), formula("", "")] }),
      visit({ herbal_treatment: [formula("逍遥散", "Xiaoyao San"), formula("四君子汤")] }),
      visit({ herbal_treatment: [formula("归脾汤", "Guipi Tang"), formula("六味地黄丸", "Liuwei Dihuang Wan")] }),
    ];
    expect(visitHistory(visits, "en").recentFormulas).toEqual(["Xiaoyao San", "四君子汤", "Guipi Tang"]);
    expect(visitHistory(visits, "zh").recentFormulas).toEqual(["逍遥散", "四君子汤", "归脾汤"]);
  });

  it("skips diagnoses that do not parse or have the wrong shape, and still counts the visits", () => {
    const visits = [visit("{not json"), visit({ patterns: "none", herbal_treatment: [1, null] }), { diagnosis: null }];
    expect(visitHistory(visits, "en")).toEqual({ count: 3, topPattern: null, recentFormulas: [] });
  });
});

describe("plan chips", () => {
  it("shows the first eight herbs with their doses and counts the rest", () => {
    const herbs = Array.from({ length: 10 }, (_, i) => ({ herb: `herb${i}`, ...(i === 0 ? { dose: "10g" } : {}) }));
    const summary = formulaSummary(JSON.stringify({ name: "Xiaoyao San (逍遥散)", herbs }));
    expect(summary?.name).toBe("Xiaoyao San (逍遥散)");
    expect(summary?.herbs.map((h) => h.label)).toEqual(["herb0 10g", ...herbs.slice(1, 8).map((h) => h.herb)]);
    expect(summary?.herbs[0].name).toBe("herb0");
    expect(summary?.more).toBe(2);
  });

  it("names points with their code and looks them up by name", () => {
    const chips = acupointChips(JSON.stringify({ points: [{ name: "Zusanli (足三里)", code: "ST36" }, { name: "Hegu" }] }));
    expect(chips).toEqual([
      { name: "Zusanli (足三里)", label: "Zusanli (足三里) (ST36)" },
      { name: "Hegu", label: "Hegu" },
    ]);
  });

  it("shows nothing for texts that are absent or do not parse", () => {
    expect(formulaSummary(null)).toBeNull();
    expect(formulaSummary("[1,2")).toBeNull();
    expect(acupointChips("null")).toBeNull();
  });
});
