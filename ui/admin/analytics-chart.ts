// Geometry of the analytics dashboard: the monthly trend line drawn in a 600 × 200 box, the
// top-formula bars and the syndrome pills. Every scale divides by the largest value, never by
// less than 1, so an all-zero list draws empty bars, the smallest pills and a flat line; the
// trend's axis rounds that value up to whole-number steps so that no two labels repeat.

import type { AnalyticsSummary } from "../cloud/types";

export type TrendMonth = AnalyticsSummary["monthly_trend"][number];

export const chartBox = { width: 600, height: 200 } as const;
export const plotLeft = 60;
export const plotRight = 580;
const plotTop = 20;
const plotBottom = 180;
const plotHeight = plotBottom - plotTop;

/** Whole-number steps for the value axis: 1, 2, 5, 10, 20, 50, … */
function axisStep(max: number): number {
  for (let scale = 1; ; scale *= 10) {
    for (const step of [1, 2, 5]) if (step * scale * 4 >= max) return step * scale;
  }
}

/**
 * The value axis: at most four equal steps of a whole number from 0 up to the first multiple
 * of the step at or above the largest value, so every label is a distinct whole number (a
 * largest value of 1 gives just 0 and 1). `top` is the value the plot's top stands for.
 */
export function valueAxis(values: readonly number[]): { top: number; ticks: number[] } {
  const max = scaleMax(values);
  const step = axisStep(max);
  const top = Math.ceil(max / step) * step;
  return { top, ticks: Array.from({ length: top / step + 1 }, (_, i) => top - i * step) };
}

/** The height of a value on the plot whose top stands for `top`. */
function plotY(value: number, top: number): number {
  return plotBottom - (value / top) * plotHeight;
}

/** The largest value of a list, at least 1, the scale every bar and pill is drawn to. */
export function scaleMax(values: readonly number[]): number {
  return Math.max(1, ...values);
}

export interface AxisLabel {
  y: number;
  text: string;
}

/** A dashed grid line at each tick, its label right-aligned just below it, the top tick first. */
export function axisLabels(values: readonly number[]): AxisLabel[] {
  const { top, ticks } = valueAxis(values);
  return ticks.map((tick) => ({ y: plotY(tick, top) + 5, text: String(tick) }));
}

export function gridLines(values: readonly number[]): number[] {
  const { top, ticks } = valueAxis(values);
  return ticks.map((tick) => plotY(tick, top));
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
  const { top } = valueAxis(trend.map((month) => month.visits));
  const n = trend.length;
  return trend.map((month, k) => ({
    x: n === 1 ? 320 : plotLeft + (k / (n - 1)) * (plotRight - plotLeft),
    y: plotY(month.visits, top),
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
