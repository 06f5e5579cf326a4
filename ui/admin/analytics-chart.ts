// Geometry of the analytics dashboard: the monthly trend line drawn in a 600 × 200 box, the
// top-formula bars and the syndrome pills. Every scale divides by the largest value, never by
// less than 1, so an all-zero list draws empty bars, the smallest pills and a flat line.

import type { AnalyticsSummary } from "../cloud/types";

export type TrendMonth = AnalyticsSummary["monthly_trend"][number];

export const chartBox = { width: 600, height: 200 } as const;
export const plotLeft = 60;
export const plotRight = 580;
const plotTop = 20;
const plotBottom = 180;
const plotHeight = plotBottom - plotTop;

/** The heights of the five dashed grid lines, top to bottom. */
export const gridLines = [20, 60, 100, 140, 180] as const;

/** The largest value of a list, at least 1, the scale every bar, pill and point is drawn to. */
export function scaleMax(values: readonly number[]): number {
  return Math.max(1, ...values);
}

export interface AxisLabel {
  y: number;
  text: string;
}

/** The five labels of the value axis, from `max` at the top down to 0, halves rounded up. */
export function axisLabels(max: number): AxisLabel[] {
  return gridLines.map((line, i) => ({ y: line + 5, text: String(Math.round(max * (1 - i / 4))) }));
}

export interface TrendPoint {
  x: number;
  y: number;
  /** The month's text from its sixth character on: the two-digit month of "YYYY-MM". */
  label: string;
  visits: number;
}

/** Where each month sits: spread over the plot's width, a single month in its middle. */
export function trendPoints(trend: readonly TrendMonth[]): TrendPoint[] {
  const max = scaleMax(trend.map((month) => month.visits));
  const n = trend.length;
  return trend.map((month, k) => ({
    x: n === 1 ? 320 : plotLeft + (k / (n - 1)) * (plotRight - plotLeft),
    y: plotBottom - (month.visits / max) * plotHeight,
    label: month.month.slice(5),
    visits: month.visits,
  }));
}

/** The `points` attribute of the line joining the months; none for fewer than two. */
export function trendLine(points: readonly TrendPoint[]): string | null {
  return points.length > 1 ? points.map((p) => `${p.x},${p.y}`).join(" ") : null;
}

/** Each count's bar width in per cent of the largest count. */
export function barPercents(counts: readonly number[]): number[] {
  const max = scaleMax(counts);
  return counts.map((count) => (count / max) * 100);
}

/** Each count's pill font size in rem: 0.8 for none up to 1.6 for the largest (to 1/1000 rem). */
export function pillSizes(counts: readonly number[]): number[] {
  const max = scaleMax(counts);
  return counts.map((count) => Math.round((0.8 + (count / max) * 0.8) * 1000) / 1000);
}
