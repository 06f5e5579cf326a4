import { memo, useEffect, useState } from "react";

import { apiClient } from "../cloud/client";
import type { Herb } from "../cloud/types";
import type { Locale, Translate } from "../i18n/i18n";
import { useI18n } from "../i18n/use-i18n";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import "./knowledge.css";
import { textFilter } from "./reference-filters";
import {
  CautionPanel,
  ExpandableCard,
  FieldLine,
  ReferenceHeading,
  ResultArea,
  SearchForm,
  SourceBook,
} from "./reference-parts";
import { displayNames } from "./reference-text";
import { useReferenceList } from "./use-reference-list";

export function HerbsScreen() {
  const { locale, t } = useI18n();
  useSetBreadcrumb([{ label: t("nav.knowledge"), to: "/knowledge" }, { label: t("herb.pageTitle") }]);
  const [text, setText] = useState("");
  const list = useReferenceList<Herb>();
  const { run } = list;
  const search = (query: string) => run(apiClient.searchHerbs(textFilter(query)));

  // The screen opens on the unfiltered list.
  useEffect(() => run(apiClient.searchHerbs(textFilter(""))), [run]);

  return (
    <div className="kn-screen">
      <ReferenceHeading title={t("herb.pageTitle")} chinese="本草" english={locale === "en"} />
      <SearchForm
        text={text}
        onText={setText}
        onSearch={() => search(text)}
        placeholder={t("herb.searchPlaceholder")}
        button={t("herb.search")}
      />
      <ResultArea
        list={list}
        loadingText={t("herb.loading")}
        emptyText={t("herb.noResults")}
        render={(herb) => (
          <HerbCard
            key={herb.id}
            herb={herb}
            expanded={herb.id === list.expandedId}
            onToggle={list.toggle}
            locale={locale}
            t={t}
          />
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
        <div className="kn-card__names">
          <span className="kn-card__name">{main}</span>
          {herb.pinyin && <span className="kn-card__pinyin">{herb.pinyin}</span>}
          {secondary && <span className="kn-card__secondary">{secondary}</span>}
        </div>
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
          <CautionPanel label={t("herb.contraindications")} value={herb.contraindications} />
          <SourceBook title={herb.source_book} />
        </div>
      )}
    </ExpandableCard>
  );
});
