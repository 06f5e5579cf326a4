import { describe, expect, it } from "vitest";

import { axisLabels, barPercents, pillSizes, trendLine, trendPoints } from "./analytics-chart";

describe("value axis", () => {
  it.each([
    [3, ["3", "2", "2", "1", "0"]], // 2.25 and 1.5 round to 2, 0.75 to 1
    [1, ["1", "1", "1", "0", "0"]], // 0.5 rounds up, 0.25 down
    [10, ["10", "8", "5", "3", "0"]],
  ])("largest value %d labels the axis %j", (max, texts) => {
    expect(axisLabels(max).map((label) => label.text)).toEqual(texts);
  });

  it("puts each label just below its grid line", () => {
    expect(axisLabels(4).map((label) => label.y)).toEqual([25, 65, 105, 145, 185]);
  });
});

describe("trend points", () => {
  const month = (text: string, visits: number) => ({ month: text, visits });

  it("spreads the months over the plot and scales to the busiest", () => {
    const points = trendPoints([month("2025-01", 0), month("2025-02", 2), month("2025-03", 4)]);
    expect(points).toEqual([
      { x: 60, y: 180, label: "01", visits: 0 },
      { x: 320, y: 100, label: "02", visits: 2 },
      { x: 580, y: 20, label: "03", visits: 4 },
    ]);
    expect(trendLine(points)).toBe("60,180 320,100 580,20");
  });

  it("draws a single month as one point in the middle and no line", () => {
    const points = trendPoints([month("2025-03", 3)]);
    expect(points).toEqual([{ x: 320, y: 20, label: "03", visits: 3 }]);
    expect(trendLine(points)).toBeNull();
  });

  it("keeps an all-zero trend on the bottom line", () => {
    const points = trendPoints([month("2025-02", 0), month("2025-03", 0)]);
    expect(points.map((p) => p.y)).toEqual([180, 180]);
    expect(axisLabels(1)[4].text).toBe("0");
  });
});

describe("bars and pills", () => {
  it("draws bars in per cent of the largest count", () => {
    expect(barPercents([10, 8, 5, 2, 1])).toEqual([100, 80, 50, 20, 10]);
  });

  it("sizes pills from 0.8 to 1.6 rem", () => {
    expect(pillSizes([4, 2, 0])).toEqual([1.6, 1.2, 0.8]);
  });

  it("draws all-zero counts as empty bars and the smallest pills", () => {
    expect(barPercents([0, 0])).toEqual([0, 0]);
    expect(pillSizes([0, 0])).toEqual([0.8, 0.8]);
  });
});
