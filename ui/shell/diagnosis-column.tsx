import { useI18n } from "../i18n/use-i18n";
import type { DiagnosisPanelState } from "./diagnosis-state";

export interface DiagnosisColumnProps {
  state: DiagnosisPanelState;
  onNewConsultation: () => void;
}

/** The column beside the content that holds the latest diagnosis result. */
export function DiagnosisColumn({ state, onNewConsultation }: DiagnosisColumnProps) {
  const { t } = useI18n();
  return (
    <aside className="diagnosis-column" data-testid="diagnosis-column">
      <div className="diagnosis-column__head">
        <span className="display">{t("diagnosis.title")}</span>
        <button type="button" className="btn" onClick={onNewConsultation}>
          {t("diagnosis.new")}
        </button>
      </div>
      {state.saved && <p className="success-box">{t("diagnosis.saved")}</p>}
    </aside>
  );
}
