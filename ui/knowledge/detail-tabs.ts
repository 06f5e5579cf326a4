// What the detail dialog shows for one record: tabs per kind, each a column of rows, with
// empty rows already left out so the view only draws.

import type { Acupoint, Formula, Herb } from "../cloud/types";
import type { Locale } from "../i18n/i18n";
import type { DictionaryKey } from "../i18n/keys";
import type { AnyReferenceRecord, ReferenceKind } from "./reference-lookup";
import { acupointActionChips, asList, compositionView, presentVariant } from "./reference-text";

export type DetailRow =
  | { label: DictionaryKey; text: string }
  | { label: DictionaryKey; chips: string[] }
  | { label: DictionaryKey; lines: [condition: string, change: string][] };

export interface DetailTab {
  label: DictionaryKey;
  rows: DetailRow[];
}

const text = (label: DictionaryKey, value: unknown): DetailRow[] =>
  typeof value === "string" && value !== "" ? [{ label, text: value }] : [];

const chips = (label: DictionaryKey, values: string[]): DetailRow[] =>
  values.length > 0 ? [{ label, chips: values }] : [];

function herbTabs(herb: Herb): DetailTab[] {
  return [
    {
      label: "detail.tabOverview",
      rows: [
        ...text("detail.properties", herb.properties),
        ...text("detail.meridians", herb.meridians),
        ...text("detail.functions", herb.functions),
        ...text("detail.symptomCorrespondence", herb.symptom_correspondence),
        ...text("detail.sourceRegion", herb.source_region),
        ...text("detail.sourceBook", herb.source_book),
      ],
    },
    {
      label: "detail.tabUsage",
      rows: [
        ...text("detail.dosage", herb.dosage_range),
        ...text("detail.compatibility", herb.compatibility),
        ...text("detail.processing", herb.processing),
      ],
    },
    {
      label: "detail.tabSafety",
      rows: [
        ...text("detail.contraindications", herb.contraindications),
        ...text("detail.authentication", herb.authentication),
      ],
    },
  ];
}

function formulaTabs(formula: Formula): DetailTab[] {
  const composition = compositionView(formula.composition);
  const modifications = formula.modifications;
  const modificationLines =
    modifications !== null && typeof modifications === "object" && !Array.isArray(modifications)
      ? Object.entries(modifications).map(([condition, change]): [string, string] => [condition, String(change)])
      : [];
  return [
    {
      label: "detail.tabOverview",
      rows: [
        ...text("detail.source", formula.source),
        ...chips("detail.actions", asList(formula.actions)),
        ...chips("detail.composition", composition && "chips" in composition ? composition.chips : []),
      ],
    },
    {
      label: "detail.tabClinical",
      rows: [
        ...text("detail.pattern", formula.pattern),
        ...chips("detail.symptoms", asList(formula.symptoms)),
        ...text("detail.indications", formula.indications),
        ...(modificationLines.length > 0 ? [{ label: "detail.modifications" as const, lines: modificationLines }] : []),
        ...chips("detail.relatedFormulas", asList(formula.related_formulas)),
      ],
    },
    {
      label: "detail.tabUsage",
      rows: [
        ...text("detail.dosageForm", formula.dosage_form),
        ...text("detail.preparation", formula.preparation),
        ...text("detail.contraindications", formula.contraindications),
        ...text("detail.sourceBook", formula.source_book),
      ],
    },
  ];
}

function acupointTabs(point: Acupoint, locale: Locale): DetailTab[] {
  const variant = (chinese: string | undefined, english: string | undefined) =>
    presentVariant(chinese, english, locale);
  return [
    {
      label: "detail.tabOverview",
      rows: [
        ...text("detail.code", point.code),
        ...text("detail.meridians", variant(point.meridian, point.meridian_en)),
        ...text("detail.category", variant(point.category, point.category_en)),
        ...text("detail.location", variant(point.location_desc, point.location_desc_en)),
        ...text("detail.anatomy", variant(point.anatomy, point.anatomy_en)),
        ...chips("detail.actions", acupointActionChips(point, locale)),
        ...text("detail.indications", variant(point.indications, point.indications_en)),
      ],
    },
    {
      label: "detail.tabNeedling",
      rows: [
        ...text("detail.needlingMethod", variant(point.needling_method, point.needling_method_en)),
        ...text("detail.needlingDepth", point.needling_depth),
        ...text("detail.moxibustion", point.moxibustion),
        ...chips("detail.combinations", asList(point.combinations)),
      ],
    },
    {
      label: "detail.tabSafety",
      rows: [
        ...text("detail.contraindications", variant(point.contraindications, point.contraindications_en)),
        ...text("detail.sourceBook", point.source_book),
      ],
    },
  ];
}

export function detailTabs(kind: ReferenceKind, record: AnyReferenceRecord, locale: Locale): DetailTab[] {
  switch (kind) {
    case "herb":
      return herbTabs(record as Herb);
    case "formula":
      return formulaTabs(record as Formula);
    case "acupoint":
      return acupointTabs(record as Acupoint, locale);
  }
}
