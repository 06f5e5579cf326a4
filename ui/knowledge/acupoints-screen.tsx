import { memo, useEffect, useState } from "react";

import { apiClient } from "../cloud/client";
import type { Acupoint } from "../cloud/types";
import { type Locale, localisation } from "../i18n/i18n";
import { useI18n } from "../i18n/use-i18n";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import "./knowledge.css";
import { acupointFilter } from "./reference-filters";
import { CardNames, ExpandableCard, FieldLine, ResultArea, SearchForm, SourceBook } from "./reference-parts";
import { acupointActionsText, cardVariant, displayNames, joinedText } from "./reference-text";
import { useReferenceList } from "./use-reference-list";

// This screen's texts are its own, not the dictionary's; the labels carry their separators.
const LABELS = {
  en: {
    location: "Location: ",
    indications: "Indications: ",
    actions: "Actions: ",
    depth: "Needling depth: ",
    technique: "Technique: ",
    moxibustion: "Moxibustion: ",
    combinations: "Combinations: ",
    anatomy: "Anatomy: ",
    contraindications: "Contraindications: ",
  },
  zh: {
    location: "定位：",
    indications: "主治：",
    actions: "功效：",
    depth: "针深：",
    technique: "刺法：",
    moxibustion: "灸法：",
    combinations: "配穴：",
    anatomy: "解剖：",
    contraindications: "禁忌：",
  },
} as const;

const BREADCRUMB = [{ label: "知识", to: "/knowledge" }, { label: "穴位" }];

export function AcupointsScreen() {
  const { locale, t } = useI18n();
  useSetBreadcrumb(BREADCRUMB);
  const [text, setText] = useState("");
  const [meridian, setMeridian] = useState("");
  const [meridians, setMeridians] = useState<string[]>([]);
  const list = useReferenceList<Acupoint>();
  const { run } = list;

  useEffect(() => {
    // The language of the moment the screen opens; later searches take the language then shown.
    run(apiClient.searchAcupoints(acupointFilter("", "", localisation().locale)));
    apiClient.getMeridians().then(
      (names) => setMeridians(Array.isArray(names) ? names : []),
      () => {},
    );
  }, [run]);

  return (
    <div className="kn-screen">
      <h1 className="kn-heading">Acupoints / 穴位</h1>
      <SearchForm
        text={text}
        onText={setText}
        onSearch={() => run(apiClient.searchAcupoints(acupointFilter(text, meridian, locale)))}
        placeholder="Search by name / pinyin / code..."
        button="Search"
      >
        <select className="kn-search__meridian" aria-label={t("knowledge.meridianFilter")} value={meridian} onChange={(e) => setMeridian(e.target.value)}>
          <option value="">All meridians</option>
          {meridians.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
      </SearchForm>
      <ResultArea
        list={list}
        loadingText="Loading..."
        emptyText="No results"
        render={(point) => (
          <AcupointCard
            key={point.id}
            point={point}
            expanded={point.id === list.expandedId}
            onToggle={list.toggle}
            locale={locale}
          />
        )}
      />
    </div>
  );
}

interface AcupointCardProps {
  point: Acupoint;
  expanded: boolean;
  onToggle: (id: string) => void;
  locale: Locale;
}

const AcupointCard = memo(function AcupointCard({ point, expanded, onToggle, locale }: AcupointCardProps) {
  const { main, secondary } = displayNames(point, locale);
  const labels = LABELS[locale];
  const variant = (chinese?: string, english?: string) => cardVariant(chinese, english, locale);
  const meridian = variant(point.meridian, point.meridian_en);
  const category = variant(point.category, point.category_en);
  return (
    <ExpandableCard id={point.id} expanded={expanded} onToggle={onToggle}>
      <div className="kn-card__head">
        <CardNames main={main} secondary={secondary} pinyin={point.pinyin} code={point.code} />
        <div className="kn-card__tags">
          {meridian && <span className="kn-pill kn-pill--green">{meridian}</span>}
          {category && <span className="kn-card__source">{category}</span>}
        </div>
      </div>
      <FieldLine label={labels.location} separator="" value={variant(point.location_desc, point.location_desc_en)} />
      <FieldLine label={labels.indications} separator="" value={variant(point.indications, point.indications_en)} />
      {expanded && (
        <div className="kn-card__more">
          <FieldLine label={labels.actions} separator="" value={acupointActionsText(point, locale)} />
          <FieldLine label={labels.depth} separator="" value={point.needling_depth} />
          <FieldLine
            label={labels.technique}
            separator=""
            value={variant(point.needling_method, point.needling_method_en)}
          />
          <FieldLine label={labels.moxibustion} separator="" value={point.moxibustion} />
          <FieldLine label={labels.combinations} separator="" value={joinedText(point.combinations, "、")} />
          <FieldLine label={labels.anatomy} separator="" value={variant(point.anatomy, point.anatomy_en)} />
          <FieldLine caution label={labels.contraindications}
            separator=""
            value={variant(point.contraindications, point.contraindications_en)}
          />
          <SourceBook title={point.source_book} />
        </div>
      )}
    </ExpandableCard>
  );
});
