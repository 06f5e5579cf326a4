import { memo, useState } from "react";

import { apiClient } from "../cloud/client";
import type { Formula } from "../cloud/types";
import type { Locale, Translate } from "../i18n/i18n";
import { useI18n } from "../i18n/use-i18n";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { FormulaCompareView } from "./formula-compare-view";
import { useFormulaComparison } from "./formula-comparison";
import "./knowledge.css";
import { ReferenceBrowser } from "./reference-browser";
import { CardNames, ExpandableCard, FieldLine, ReferenceHeading, SourceBook } from "./reference-parts";
import { compositionView, displayNames, joinedText } from "./reference-text";

type FormulaTab = "browse" | "compare";

export function FormulasScreen() {
  const { locale, t } = useI18n();
  useSetBreadcrumb([{ label: t("nav.knowledge"), to: "/knowledge" }, { label: t("formula.pageTitle") }]);
  const [tab, setTab] = useState<FormulaTab>("browse");
  const comparison = useFormulaComparison();

  const tabButton = (key: FormulaTab, label: string) => (
    <button
      type="button"
      className={tab === key ? "btn btn--ink" : "btn"}
      aria-pressed={tab === key}
      onClick={() => setTab(key)}
    >
      {label}
    </button>
  );

  return (
    <div className="kn-screen">
      <div className="kn-heading-row">
        <ReferenceHeading title={t("formula.pageTitle")} chinese="方剂" english={locale === "en"} />
        <div className="kn-tab-buttons">
          {tabButton("browse", t("formula.tabBrowse"))}
          {tabButton("compare", t("formula.tabCompare"))}
        </div>
      </div>
      {/* Both tabs stay mounted so switching keeps the list, the inputs and the result. */}
      <div hidden={tab !== "browse"}>
        <ReferenceBrowser<Formula>
          texts="formula"
          search={(filter) => apiClient.searchFormulas(filter)}
          renderCard={(formula, expanded, toggle) => (
            <FormulaCard key={formula.id} formula={formula} expanded={expanded} onToggle={toggle} locale={locale} t={t} />
          )}
        />
      </div>
      <div hidden={tab !== "compare"}>
        <FormulaCompareView comparison={comparison} />
      </div>
    </div>
  );
}

interface FormulaCardProps {
  formula: Formula;
  expanded: boolean;
  onToggle: (id: string) => void;
  locale: Locale;
  t: Translate;
}

const FormulaCard = memo(function FormulaCard({ formula, expanded, onToggle, locale, t }: FormulaCardProps) {
  const { main, secondary } = displayNames(formula, locale);
  const composition = compositionView(formula.composition);
  return (
    <ExpandableCard id={formula.id} expanded={expanded} onToggle={onToggle}>
      <div className="kn-card__head">
        <CardNames main={main} secondary={secondary} pinyin={formula.pinyin} />
        {formula.source && <span className="kn-card__source">{formula.source}</span>}
      </div>
      {composition && "chips" in composition && (
        <div className="kn-chips">
          {composition.chips.map((chip, index) => (
            <span key={index} className="kn-chip">
              {chip}
            </span>
          ))}
        </div>
      )}
      {composition && "text" in composition && <p className="kn-field">{composition.text}</p>}
      <FieldLine label={t("formula.actions")} value={joinedText(formula.actions, "、")} />
      {expanded && (
        <div className="kn-card__more">
          <FieldLine label={t("formula.pattern")} value={formula.pattern} />
          <FieldLine label={t("formula.symptoms")} value={joinedText(formula.symptoms, "、")} />
          <FieldLine label={t("formula.mainIndications")} value={formula.indications} />
          <FieldLine label={t("formula.preparation")} value={formula.preparation} />
          <FieldLine label={t("formula.dosageForm")} value={formula.dosage_form} />
          <FieldLine label={t("formula.related")} value={joinedText(formula.related_formulas, "、")} />
          <FieldLine caution label={t("formula.contraindications")} value={formula.contraindications} />
          <SourceBook title={formula.source_book} />
        </div>
      )}
    </ExpandableCard>
  );
});
