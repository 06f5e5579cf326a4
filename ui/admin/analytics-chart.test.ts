import { describe, expect, it } from "vitest";

import { axisLabels, barPercents, gridLines, pillSizes, trendLine, trendPoints, valueAxis } from "./analytics-chart";

describe("value axis", () => {
  it.each([
    [1, ["1", "0"]],
    [2, ["2", "1", "0"]],
    [3, ["3", "2", "1", "0"]],
    [4, ["4", "3", "2", "1", "0"]],
    [5, ["6", "4", "2", "0"]], // steps of 2 up to the first multiple at or above 5
    [10, ["10", "5", "0"]],
    [37, ["40", "30", "20", "10", "0"]],
    [0, ["1", "0"]], // an all-zero trend still has an axis
  ])("largest value %d labels the axis %j", (max, texts) => {
    const labels = axisLabels([0, max]).map((label) => label.text);
    expect(labels).toEqual(texts);
    expect(new Set(labels).size).toBe(labels.length);
  });

  it("spreads the lines over the plot, each label just below its line", () => {
    expect(gridLines([4])).toEqual([20, 60, 100, 140, 180]);
    expect(axisLabels([4]).map((label) => label.y)).toEqual([25, 65, 105, 145, 185]);
    expect(gridLines([1])).toEqual([20, 180]);
  });

  it("draws the months to the axis's top, not to the largest value", () => {
    const points = trendPoints([
      { month: "2025-01", visits: 5 },
      { month: "2025-02", visits: 3 },
    ]);
    expect(valueAxis([5, 3]).top).toBe(6);
    expect(points.map((p) => Math.round(p.y * 1000) / 1000)).toEqual([46.667, 100]);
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
    expect(axisLabels([0, 0]).at(-1)?.text).toBe("0");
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
