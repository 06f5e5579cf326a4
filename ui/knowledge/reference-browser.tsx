import { type ReactNode, useEffect, useState } from "react";

import type { ReferenceFilter } from "../cloud/types";
import { useI18n } from "../i18n/use-i18n";
import { textFilter } from "./reference-filters";
import { ResultArea, SearchForm } from "./reference-parts";
import { useReferenceList } from "./use-reference-list";

export interface ReferenceBrowserProps<T extends { id: string }> {
  /** Which screen's texts: "herb" or "formula". */
  texts: "herb" | "formula";
  search: (filter: ReferenceFilter) => Promise<T[]>;
  renderCard: (item: T, expanded: boolean, toggle: (id: string) => void) => ReactNode;
}

/**
 * The Herbs and Formulas lists: a text search that opens on the unfiltered list, sends the
 * text exactly as typed, and keeps one card open at a time.
 */
export function ReferenceBrowser<T extends { id: string }>({ texts, search, renderCard }: ReferenceBrowserProps<T>) {
  const { t } = useI18n();
  const [text, setText] = useState("");
  const list = useReferenceList<T>();
  const { run } = list;

  // Once, on opening: `search` is a new function on every render of the screen.
  useEffect(() => run(search(textFilter(""))), [run]);

  return (
    <>
      <SearchForm
        text={text}
        onText={setText}
        onSearch={() => run(search(textFilter(text)))}
        placeholder={t(`${texts}.searchPlaceholder`)}
        button={t(`${texts}.search`)}
      />
      <ResultArea
        list={list}
        loadingText={t(`${texts}.loading`)}
        emptyText={t(`${texts}.noResults`)}
        render={(item) => renderCard(item, item.id === list.expandedId, list.toggle)}
      />
    </>
  );
}
