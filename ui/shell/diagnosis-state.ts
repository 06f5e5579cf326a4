import type { DiagnosisResult } from "../cloud/types";
import type { Patient } from "../host/records";

export const DIAGNOSIS_EVENT = "tcm-diagnosis-result";

/** What the consultation screen announces and the diagnosis column shows. */
export interface DiagnosisPanelState {
  result: DiagnosisResult | null;
  saved: boolean;
  patient: Patient | null;
  visitId: string | null;
  visitTime: string | null;
  visitDurationMin: number | null;
}

export type DiagnosisEventDetail = Partial<DiagnosisPanelState>;

export const emptyDiagnosisPanel: DiagnosisPanelState = {
  result: null,
  saved: false,
  patient: null,
  visitId: null,
  visitTime: null,
  visitDurationMin: null,
};

/** Announces a diagnosis state to the layout. */
export function announceDiagnosis(detail: DiagnosisEventDetail, target: Window = window): void {
  target.dispatchEvent(new CustomEvent(DIAGNOSIS_EVENT, { detail }));
}

export function panelFromEvent(detail: DiagnosisEventDetail | null | undefined): DiagnosisPanelState {
  return {
    result: detail?.result ?? null,
    saved: detail?.saved === true,
    patient: detail?.patient ?? null,
    visitId: detail?.visitId ?? null,
    visitTime: detail?.visitTime ?? null,
    visitDurationMin: detail?.visitDurationMin ?? null,
  };
}

/** The result is kept only while the practitioner stays on the consultation screens. */
export function keepsDiagnosis(path: string): boolean {
  return path.includes("/visits/new") || path.startsWith("/consultation");
}
