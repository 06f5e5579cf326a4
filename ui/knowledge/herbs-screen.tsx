import { memo } from "react";

import { apiClient } from "../cloud/client";
import type { Herb } from "../cloud/types";
import type { Locale, Translate } from "../i18n/i18n";
import { useI18n } from "../i18n/use-i18n";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import "./knowledge.css";
import { ReferenceBrowser } from "./reference-browser";
import { CardNames, ExpandableCard, FieldLine, ReferenceHeading, SourceBook } from "./reference-parts";
import { displayNames } from "./reference-text";

export function HerbsScreen() {
  const { locale, t } = useI18n();
  useSetBreadcrumb([{ label: t("nav.knowledge"), to: "/knowledge" }, { label: t("herb.pageTitle") }]);
  return (
    <div className="kn-screen">
      <ReferenceHeading title={t("herb.pageTitle")} chinese="本草" english={locale === "en"} />
      <ReferenceBrowser<Herb>
        texts="herb"
        search={(filter) => apiClient.searchHerbs(filter)}
        renderCard={(herb, expanded, toggle) => (
          <HerbCard key={herb.id} herb={herb} expanded={expanded} onToggle={toggle} locale={locale} t={t} />
        )}
      />
    </div>
  );
}

interface HerbCardProps {
  herb: Herb;
  expanded: boolean;
  onToggle: (id: string) => void;
  locale: Locale;
  t: Translate;
}

// Memoised so opening one card redraws two cards, not the whole list.
const HerbCard = memo(function HerbCard({ herb, expanded, onToggle, locale, t }: HerbCardProps) {
  const { main, secondary } = displayNames(herb, locale);
  return (
    <ExpandableCard id={herb.id} expanded={expanded} onToggle={onToggle}>
      <div className="kn-card__head">
        <CardNames main={main} secondary={secondary} pinyin={herb.pinyin} />
        {herb.meridians && <span className="kn-pill kn-pill--green">{herb.meridians}</span>}
      </div>
      <FieldLine label={t("herb.properties")} value={herb.properties} />
      <FieldLine label={t("herb.functions")} value={herb.functions} />
      {expanded && (
        <div className="kn-card__more">
          <FieldLine label={t("herb.dosage")} value={herb.dosage_range} />
          <FieldLine label={t("herb.compatibility")} value={herb.compatibility} />
          <FieldLine label={t("herb.processing")} value={herb.processing} />
          <FieldLine label={t("herb.symptomCorrespondence")} value={herb.symptom_correspondence} />
          <FieldLine label={t("herb.sourceRegion")} value={herb.source_region} />
          <FieldLine label={t("herb.authentication")} value={herb.authentication} />
          <FieldLine caution label={t("herb.contraindications")} value={herb.contraindications} />
          <SourceBook title={herb.source_book} />
        </div>
      )}
    </ExpandableCard>
  );
});
