// Which filter each reference search sends. The client drops empty members and keeps the
// order, so these objects are the query as it goes over the wire.

import type { ReferenceFilter } from "../cloud/types";
import type { Locale } from "../i18n/i18n";

/** Herbs and Formulas screens: the text exactly as typed, spaces and all. */
export function textFilter(text: string): ReferenceFilter {
  return { q: text };
}

/** Acupoints screen: the language always travels, so the service can rank by it. */
export function acupointFilter(text: string, meridian: string, locale: Locale): ReferenceFilter {
  return { q: text, meridian, lang: locale };
}

export type HubTab = "acupoints" | "herbs" | "formulas" | "classics";

export const HUB_TABS: readonly HubTab[] = ["acupoints", "herbs", "formulas", "classics"];

/** How many hits the hub shows of a herb, formula or acupoint search. */
export const HUB_HIT_LIMIT = 10;

export type HubSearch =
  | { tab: "herbs" | "formulas" | "acupoints"; filter: ReferenceFilter }
  | { tab: "classics"; text: string };

/** The hub's request for a search, or null when the search should do nothing. */
export function planHubSearch(tab: HubTab, text: string, meridian: string): HubSearch | null {
  const q = text.trim();
  switch (tab) {
    case "classics":
      return q === "" ? null : { tab, text: q };
    case "formulas":
      // No meridian selector on this tab, so only text can start a search.
      return q === "" ? null : { tab, filter: { q } };
    default:
      return q === "" && meridian === "" ? null : { tab, filter: { q, meridian } };
  }
}

export const hubMeridiansShown = (tab: HubTab) => tab === "herbs" || tab === "acupoints";

const HUB_EXAMPLES: Record<HubTab, Record<Locale, readonly string[]>> = {
  herbs: {
    zh: ["黄芪", "当归", "人参", "枸杞"],
    en: ["Astragalus", "Angelica", "Ginseng", "Lycium"],
  },
  formulas: {
    zh: ["小柴胡汤", "四君子汤", "补中益气汤", "六味地黄丸"],
    en: ["Minor Bupleurum", "Four Gentlemen", "Bu Zhong Yi Qi", "Liu Wei Di Huang"],
  },
  acupoints: {
    zh: ["足三里", "合谷", "太冲", "三阴交"],
    en: ["ST36", "LI4", "LR3", "SP6"],
  },
  classics: {
    zh: ["心悸失眠阴虚", "咳嗽风寒", "肝郁气滞", "脾虚湿盛"],
    en: ["insomnia yin deficiency", "wind-cold cough", "liver qi stagnation", "spleen deficiency dampness"],
  },
};

export const hubExamples = (tab: HubTab, locale: Locale) => HUB_EXAMPLES[tab][locale];

export const CLASSICS_EXAMPLES: readonly string[] = ["心悸失眠阴虚", "咳嗽风寒", "肝郁气滞", "脾虚湿盛", "温病营血"];
