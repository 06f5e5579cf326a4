import { useI18n } from "../i18n/use-i18n";
import type { PlanCoverage } from "./coverage-count";
import "./coverage.css";

/** The plan editor's count: covered sessions used this year and the plan's sessions past coverage. */
export function CoverageLine({ coverage }: { coverage: PlanCoverage | null }) {
  const { t } = useI18n();
  if (!coverage) return null;
  const params = { n: coverage.used, limit: coverage.limit, k: coverage.past, date: coverage.from };
  return (
    <p className={`coverage-line ${coverage.past > 0 ? "warning-box" : "success-box"}`} data-testid="coverage-line">
      {coverage.past > 0 ? t("coverage.planLine", params) : t("coverage.planLineCovered", params)}
    </p>
  );
}

/** The small square that marks a session past coverage. */
export function CoverageMarkSign({ title }: { title?: string }) {
  return <span className="coverage-mark" role="img" title={title} aria-label={title} data-testid="coverage-mark" />;
}
