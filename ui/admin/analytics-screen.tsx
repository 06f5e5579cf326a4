import { apiClient } from "../cloud/client";
import type { AnalyticsSummary } from "../cloud/types";
import { useI18n } from "../i18n/use-i18n";
import { errorText } from "../lib/error-text";
import { useLoad } from "../shell/use-load";
import "./admin.css";
import { barPercents, pillSizes } from "./analytics-chart";
import { TrendChart } from "./trend-chart";

export function AnalyticsScreen() {
  const summary = useLoad(() => apiClient.getAnalyticsSummary(), []);
  if (summary.status === "loading") return <p className="admin-centred">Loading...</p>;
  if (summary.status === "failed" || !summary.value) {
    const failure = summary.status === "failed" ? summary.error : null;
    return <p className="admin-centred admin-failure">{errorText(failure, "Failed to load analytics")}</p>;
  }
  return <Dashboard summary={summary.value} />;
}

function Dashboard({ summary }: { summary: AnalyticsSummary }) {
  const { t } = useI18n();
  const noData = t("analytics.noData");
  const figures = [
    { value: summary.total_visits, label: t("analytics.totalVisits") },
    { value: summary.this_month_visits, label: t("analytics.thisMonth") },
    { value: summary.total_patients, label: t("analytics.totalPatients") },
  ];
  const bars = barPercents(summary.top_formulas.map((formula) => formula.count));
  const pills = pillSizes(summary.top_syndromes.map((syndrome) => syndrome.count));
  return (
    <div className="admin-screen analytics">
      <header>
        <h1 className="admin-heading">{t("analytics.title")}</h1>
        <p className="admin-subtitle">{t("analytics.subtitle")}</p>
      </header>
      <div className="analytics__figures">
        {figures.map((figure) => (
          <div key={figure.label} className="card card--normal analytics__figure">
            <span className="analytics__number">{figure.value}</span>
            <span className="analytics__label">{figure.label}</span>
          </div>
        ))}
      </div>
      <div className="analytics__panels">
        <section className="card card--normal">
          <h2 className="analytics__panel-title">{t("analytics.topFormulas")}</h2>
          {summary.top_formulas.length === 0 && <p className="analytics__empty">{noData}</p>}
          <ul className="analytics__bars">
            {summary.top_formulas.map((formula, i) => (
              <li key={`${formula.name}-${i}`} data-testid="formula-bar">
                <div className="analytics__bar-head">
                  <span>{formula.name}</span>
                  <span className="analytics__muted">
                    {t("analytics.formulaCount", { count: formula.count, percentage: formula.percentage })}
                  </span>
                </div>
                <div className="analytics__track">
                  <div className="analytics__fill" style={{ width: `${bars[i]}%` }} />
                </div>
              </li>
            ))}
          </ul>
        </section>
        <section className="card card--normal">
          <h2 className="analytics__panel-title">{t("analytics.syndromes")}</h2>
          <div className="analytics__cloud">
            {summary.top_syndromes.length === 0 && <span className="analytics__empty">{noData}</span>}
            {summary.top_syndromes.map((syndrome, i) => (
              <span key={`${syndrome.name}-${i}`} className="analytics__pill" style={{ fontSize: `${pills[i]}rem` }}>
                {syndrome.name}
                <small className="analytics__muted">{syndrome.count}</small>
              </span>
            ))}
          </div>
        </section>
      </div>
      <section className="card card--normal">
        <h2 className="analytics__panel-title">{t("analytics.trend")}</h2>
        {summary.monthly_trend.length === 0 ? (
          <p className="analytics__empty">{noData}</p>
        ) : (
          <TrendChart trend={summary.monthly_trend} />
        )}
      </section>
    </div>
  );
}
