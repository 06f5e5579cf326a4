// The treatment plan editor: the acupoint set and the optional herbal formula of a plan, edited
// in place. The diagnosis result panel uses it for a plan drafted from a diagnosis, and the
// patient detail's "Modify Plan" dialog for a stored plan. It holds no copy of the drafts: every
// edit calls the change action with a whole new draft, and the caller keeps it.
//
//   <PlanEditor
//     formula={formula}                 PlanFormula or null (no formula)
//     acupoints={acupoints}             PlanAcupoints or null (no points yet)
//     onFormulaChange={setFormula}      called with the new draft, or null when removed
//     onAcupointsChange={setAcupoints}  called with the new draft
//     onDetail={(kind, name) => …}      optional: "herb" | "formula" | "acupoint" and the name as
//   />                                  shown; open ReferenceDetailDialog with them. Without it no
//                                       ⓘ buttons are drawn.
//
// Drafts come from `draftFormula`/`draftAcupoints` (a diagnosis) or `readPlanFormula`/
// `readPlanAcupoints` (a stored plan's texts), and go back to the host through `draftText`
// (all in plan-drafts.ts). The only state of its own is whether the herbal card is open: open
// when the editor starts with a formula.

import { type ReactNode, useState } from "react";

import { useI18n } from "../i18n/use-i18n";
import type { ReferenceKind } from "../knowledge/reference-lookup";
import { Card } from "../shell/card";
import { Select, TextArea } from "../shell/form-kit";
import {
  type PlanAcupoints,
  type PlanFormula,
  type PlanPoint,
  type Technique,
  addHerb,
  addPoint,
  changeHerb,
  emptyFormula,
  lateralities,
  removeHerb,
  removePoint,
  replacePoint,
  techniques,
  withRetention,
} from "./plan-drafts";
import "../shell/form-kit.css";
import "./plans.css";

export interface PlanEditorProps {
  formula: PlanFormula | null;
  acupoints: PlanAcupoints | null;
  onFormulaChange: (draft: PlanFormula | null) => void;
  onAcupointsChange: (draft: PlanAcupoints | null) => void;
  onDetail?: (kind: ReferenceKind, name: string) => void;
}

export function PlanEditor({ formula, acupoints, onFormulaChange, onAcupointsChange, onDetail }: PlanEditorProps) {
  const { t } = useI18n();
  const [herbalOpen, setHerbalOpen] = useState(formula !== null);
  const points = acupoints?.points ?? [];

  const detailButton = (kind: ReferenceKind, name: string, title: string) =>
    onDetail && name !== "" ? (
      <button type="button" className="plan-editor__info" title={title} aria-label={title} onClick={() => onDetail(kind, name)}>
        ⓘ
      </button>
    ) : null;

  return (
    <div className="plan-editor">
      <Card
        accent="ink"
        padding="tight"
        title={t("planEdit.acuPlan")}
        action={
          <button type="button" className="btn cs-btn--small" onClick={() => onAcupointsChange(addPoint(acupoints))}>
            + {t("planEdit.addPoint")}
          </button>
        }
      >
        {points.length === 0 && <p className="muted plan-editor__empty">{t("planEdit.noPoints")}</p>}
        {acupoints &&
          points.map((point, index) => (
            <PointRow
              key={index}
              point={point}
              onChange={(next) => onAcupointsChange(replacePoint(acupoints, index, next))}
              onRemove={() => onAcupointsChange(removePoint(acupoints, index))}
              info={detailButton("acupoint", point.name, t("planEdit.viewDetails"))}
            />
          ))}
        {acupoints && points.length > 0 && (
          <TextArea
            className="plan-editor__wide"
            rows={2}
            value={acupoints.protocol_notes ?? ""}
            placeholder={t("planEdit.protocolPlaceholder")}
            aria-label={t("planEdit.protocolPlaceholder")}
            onChange={(protocol_notes) => onAcupointsChange({ ...acupoints, protocol_notes })}
          />
        )}
      </Card>

      <Card
        accent="gold"
        padding="tight"
        title={t("planEdit.herbalOptional")}
        action={
          herbalOpen ? (
            <button
              type="button"
              className="link-danger"
              onClick={() => {
                setHerbalOpen(false);
                onFormulaChange(null);
              }}
            >
              {t("planEdit.removeHerbal")}
            </button>
          ) : (
            <button
              type="button"
              className="btn cs-btn--small"
              onClick={() => {
                setHerbalOpen(true);
                if (formula === null) onFormulaChange(emptyFormula());
              }}
            >
              + {t("planEdit.addFormula")}
            </button>
          )
        }
      >
        {herbalOpen && formula && (
          <div className="plan-editor__formula">
            <div className="plan-editor__line">
              <input
                className="plan-editor__grow"
                value={formula.name ?? ""}
                placeholder={t("planEdit.formulaName")}
                aria-label={t("planEdit.formulaName")}
                onChange={(event) => onFormulaChange({ ...formula, name: event.target.value })}
              />
              {detailButton("formula", formula.name ?? "", t("planEdit.viewFormulaDetails"))}
            </div>
            {formula.rationale && (
              <p className="plan-editor__rationale">
                {t("planEdit.formulaRationale")}: {formula.rationale}
              </p>
            )}
            {formula.herbs.map((herb, index) => (
              <div className="plan-editor__line" key={index} data-testid="plan-herb">
                <input
                  className="plan-editor__grow"
                  value={herb.herb}
                  placeholder={t("planEdit.herb")}
                  aria-label={t("planEdit.herb")}
                  onChange={(event) => onFormulaChange(changeHerb(formula, index, { herb: event.target.value }))}
                />
                {detailButton("herb", herb.herb, t("planEdit.viewDetails"))}
                <input
                  className="plan-editor__dose"
                  value={herb.dose ?? ""}
                  placeholder="10g"
                  aria-label={t("planEdit.dose")}
                  onChange={(event) => onFormulaChange(changeHerb(formula, index, { dose: event.target.value }))}
                />
                <input
                  className="plan-editor__role"
                  value={herb.role ?? ""}
                  placeholder={t("planEdit.rolePlaceholder")}
                  aria-label={t("planEdit.role")}
                  onChange={(event) => onFormulaChange(changeHerb(formula, index, { role: event.target.value }))}
                />
                <button
                  type="button"
                  className="plan-editor__remove"
                  title={t("common.delete")}
                  aria-label={t("common.delete")}
                  onClick={() => onFormulaChange(removeHerb(formula, index))}
                >
                  ✕
                </button>
              </div>
            ))}
            <button type="button" className="btn cs-btn--small" onClick={() => onFormulaChange(addHerb(formula))}>
              + {t("planEdit.addHerb")}
            </button>
            <input
              className="plan-editor__wide"
              value={formula.modifications ?? ""}
              placeholder={t("planEdit.modifications")}
              aria-label={t("planEdit.modifications")}
              onChange={(event) => onFormulaChange({ ...formula, modifications: event.target.value })}
            />
            <input
              className="plan-editor__wide"
              value={formula.decoction ?? ""}
              placeholder={t("planEdit.decoction")}
              aria-label={t("planEdit.decoction")}
              onChange={(event) => onFormulaChange({ ...formula, decoction: event.target.value })}
            />
          </div>
        )}
      </Card>

      <p className="warning-box plan-editor__disclaimer">⚠ {t("plan.disclaimer")}</p>
    </div>
  );
}

interface PointRowProps {
  point: PlanPoint;
  onChange: (point: PlanPoint) => void;
  onRemove: () => void;
  info: ReactNode;
}

function PointRow({ point, onChange, onRemove, info }: PointRowProps) {
  const { t } = useI18n();
  return (
    <div className="plan-point" data-testid="plan-point">
      <div className="plan-editor__line">
        <input
          className="plan-editor__grow"
          value={point.name}
          placeholder={t("planEdit.pointName")}
          aria-label={t("planEdit.pointName")}
          onChange={(event) => onChange({ ...point, name: event.target.value })}
        />
        {info}
        <input
          className="plan-editor__code"
          value={point.code ?? ""}
          placeholder="ST36"
          aria-label={t("planEdit.code")}
          onChange={(event) => onChange({ ...point, code: event.target.value })}
        />
        <button type="button" className="plan-editor__remove" title={t("common.delete")} aria-label={t("common.delete")} onClick={onRemove}>
          ✕
        </button>
      </div>
      <div className="plan-editor__line">
        <span className="plan-editor__sides" role="group">
          {lateralities.map((side) => (
            <button
              key={side}
              type="button"
              aria-pressed={point.laterality === side}
              className={point.laterality === side ? "plan-editor__side plan-editor__side--on" : "plan-editor__side"}
              onClick={() => onChange({ ...point, laterality: side })}
            >
              {t(`planEdit.side.${side}`)}
            </button>
          ))}
        </span>
        <Select
          className="plan-editor__technique"
          aria-label={t("planEdit.technique")}
          value={point.technique ?? "needle"}
          options={techniques.map((technique) => ({ value: technique, label: t(`planEdit.technique.${technique}`) }))}
          onChange={(technique) => onChange({ ...point, technique: technique as Technique })}
        />
        <input
          className="plan-editor__retention"
          type="number"
          min={0}
          value={point.retention_min ?? ""}
          placeholder={t("planEdit.retention")}
          aria-label={t("planEdit.retention")}
          onChange={(event) => onChange(withRetention(point, event.target.value))}
        />
        <span className="muted">{t("planEdit.min")}</span>
      </div>
      <input
        className="plan-editor__wide"
        value={point.action ?? ""}
        placeholder={t("planEdit.actionPlaceholder")}
        aria-label={t("planEdit.actionPlaceholder")}
        onChange={(event) => onChange({ ...point, action: event.target.value })}
      />
    </div>
  );
}
