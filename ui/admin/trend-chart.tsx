import { useI18n } from "../i18n/use-i18n";
import { axisLabels, chartBox, gridLines, plotLeft, plotRight, trendLine, trendPoints } from "./analytics-chart";
import type { TrendMonth } from "./analytics-chart";
import "./admin.css";

/** The monthly visit trend as a line chart, drawn in a 600 × 200 box scaled to the panel's width. */
export function TrendChart({ trend }: { trend: readonly TrendMonth[] }) {
  const { t } = useI18n();
  const visits = trend.map((month) => month.visits);
  const points = trendPoints(trend);
  const line = trendLine(points);
  return (
    <svg
      className="trend-chart"
      viewBox={`0 0 ${chartBox.width} ${chartBox.height}`}
      role="img"
      aria-label={t("analytics.trend")}
    >
      {gridLines(visits).map((y) => (
        <line key={y} x1={plotLeft} x2={plotRight} y1={y} y2={y} className="trend-chart__grid" strokeDasharray="4 4" strokeWidth={0.5} />
      ))}
      {axisLabels(visits).map((label) => (
        <text key={label.y} x={55} y={label.y} textAnchor="end" fontSize={10} className="trend-chart__axis">
          {label.text}
        </text>
      ))}
      {line && <polyline points={line} className="trend-chart__line" fill="none" strokeWidth={2.5} strokeLinejoin="round" />}
      {points.map((point, k) => (
        <g key={k} data-testid="trend-point">
          <circle cx={point.x} cy={point.y} r={4} className="trend-chart__point" />
          <text x={point.x} y={198} textAnchor="middle" fontSize={10} className="trend-chart__month">
            {point.label}
          </text>
          <text x={point.x} y={point.y - 8} textAnchor="middle" fontSize={9} className="trend-chart__count">
            {point.visits}
          </text>
        </g>
      ))}
    </svg>
  );
}
