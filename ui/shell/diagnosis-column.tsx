import { Suspense, lazy } from "react";

import { useI18n } from "../i18n/use-i18n";
import type { DiagnosisPanelState } from "./diagnosis-state";

// The panel's body (patterns, billing, plan editor…) is fetched the first time a result is shown.
const DiagnosisPanel = lazy(async () => ({ default: (await import("../consultation/diagnosis-panel")).DiagnosisPanel }));

export interface DiagnosisColumnProps {
  state: DiagnosisPanelState;
  onNewConsultation: () => void;
}

/** The column beside the content that holds the latest diagnosis result. */
export function DiagnosisColumn({ state, onNewConsultation }: DiagnosisColumnProps) {
  const { t } = useI18n();
  const { result, saved, ...slot } = state;
  return (
    <aside className="diagnosis-column" data-testid="diagnosis-column">
      <div className="diagnosis-column__head">
        <span className="display">{t("diagnosis.title")}</span>
        {saved && <span className="diagnosis-column__saved">✓ {t("diagnosis.saved")}</span>}
        <button type="button" className="btn" onClick={onNewConsultation}>
          {t("diagnosis.new")}
        </button>
      </div>
      {result && (
        <Suspense fallback={null}>
          <DiagnosisPanel result={result} {...slot} />
        </Suspense>
      )}
    </aside>
  );
}
