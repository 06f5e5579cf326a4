import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import type { AnalyticsSummary } from "../cloud/types";
import { localisation } from "../i18n/i18n";
import { type FakeCloud, failure, installFakeCloud } from "../testing/fake-cloud-fetch";
import { AnalyticsScreen } from "./analytics-screen";

let cloud: FakeCloud | undefined;
afterEach(() => {
  cleanup();
  act(() => localisation().setLocale("en"));
  cloud?.restore();
});

const summary: AnalyticsSummary = {
  total_visits: 26,
  this_month_visits: 3,
  total_patients: 9,
  top_formulas: [
    { name: "逍遥散", count: 10, percentage: 38.5 },
    { name: "麻黄汤", count: 8, percentage: 30.8 },
    { name: "六味地黄丸", count: 5, percentage: 19.2 },
    { name: "归脾汤", count: 2, percentage: 7.7 },
    { name: "四君子汤", count: 1, percentage: 3.8 },
  ],
  top_syndromes: [
    { name: "肝郁气滞", count: 4 },
    { name: "风寒表证", count: 0 },
  ],
  monthly_trend: [{ month: "2025-03", visits: 3 }],
};

function analytics(answer: unknown) {
  cloud = installFakeCloud({ "GET /analytics/summary": () => answer });
  render(<AnalyticsScreen />);
}

describe("AnalyticsScreen", () => {
  it("shows the figures, the formula bars, the syndrome cloud and a single-month trend, in Chinese", async () => {
    act(() => localisation().setLocale("zh"));
    analytics(summary);
    expect(screen.getByText("Loading...")).toBeTruthy();
    await screen.findByText("病案洞察");
    expect(cloud!.requests).toHaveLength(1);
    for (const [value, label] of [["26", "总就诊次数"], ["3", "本月就诊"], ["9", "患者总数"]]) {
      expect(screen.getByText(label).previousElementSibling!.textContent).toBe(value);
    }

    const bars = screen.getAllByTestId("formula-bar");
    expect(bars.map((bar) => bar.textContent)).toEqual([
      "逍遥散10次 (38.5%)",
      "麻黄汤8次 (30.8%)",
      "六味地黄丸5次 (19.2%)",
      "归脾汤2次 (7.7%)",
      "四君子汤1次 (3.8%)",
    ]);
    const widths = bars.map((bar) => (bar.querySelector(".analytics__fill") as HTMLElement).style.width);
    expect(widths).toEqual(["100%", "80%", "50%", "20%", "10%"]);

    expect(screen.getByText("肝郁气滞").style.fontSize).toBe("1.6rem");
    expect(screen.getByText("风寒表证").style.fontSize).toBe("0.8rem");

    const points = screen.getAllByTestId("trend-point");
    expect(points).toHaveLength(1);
    expect(points[0].querySelector("circle")!.getAttribute("cx")).toBe("320");
    expect(points[0].textContent).toBe("033");
    expect(document.querySelector("polyline")).toBeNull();
    const axis = [...document.querySelectorAll(".trend-chart__axis")].map((label) => label.textContent);
    expect(axis).toEqual(["3", "2", "1", "0"]);
  });

  it("speaks English in English", async () => {
    analytics({ ...summary, top_syndromes: [], monthly_trend: [{ month: "2025-02", visits: 1 }, { month: "2025-03", visits: 0 }] });
    await screen.findByText("Case Insights");
    for (const label of ["Total visits", "Visits this month", "Total patients", "Top 5 formulas", "Frequent patterns", "Monthly trend"]) {
      expect(screen.getByText(label)).toBeTruthy();
    }
    expect(screen.getAllByTestId("formula-bar")[0].textContent).toBe("逍遥散10× (38.5%)");
    expect(screen.getByText("No data yet")).toBeTruthy();
    expect(screen.queryByText(/[\u4e00-\u9fff]/, { selector: "h1, h2, .analytics__label, .analytics__empty" })).toBeNull();
    const axis = [...document.querySelectorAll(".trend-chart__axis")].map((label) => label.textContent);
    expect(axis).toEqual(["1", "0"]);
    expect(document.querySelectorAll(".trend-chart__grid")).toHaveLength(2);
  });

  it("says there is no data for empty lists", async () => {
    act(() => localisation().setLocale("zh"));
    analytics({ ...summary, top_formulas: [], top_syndromes: [], monthly_trend: [] });
    await screen.findByText("病案洞察");
    expect(screen.getAllByText("暂无数据")).toHaveLength(3);
    expect(document.querySelector("svg")).toBeNull();
  });

  it.each([
    ["a refusal with a detail", () => failure(503, "Analytics are resting"), "Analytics are resting"],
    ["a refusal without one", () => failure(500), "API error: 500"],
    ["an empty answer", () => null, "Failed to load analytics"],
  ])("shows only the text of %s", async (_, answer, text) => {
    cloud = installFakeCloud({ "GET /analytics/summary": answer });
    render(<AnalyticsScreen />);
    await screen.findByText(text);
    expect(screen.queryByText("病案洞察")).toBeNull();
  });
});
