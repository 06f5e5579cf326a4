import { useState } from "react";

import { apiClient } from "../cloud/client";
import type { ClassicPassage } from "../cloud/types";
import { errorText } from "../lib/error-text";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { clipText, relevanceView } from "./classic-passages";
import "./knowledge.css";
import { CLASSICS_EXAMPLES } from "./reference-filters";
import { bookTitle } from "./reference-text";

// The classical-text search speaks Chinese in both interface languages.
const BREADCRUMB = [{ label: "古籍" }];

export function ClassicsScreen() {
  useSetBreadcrumb(BREADCRUMB);
  const [text, setText] = useState("");
  const [hits, setHits] = useState<ClassicPassage[]>([]);
  const [searched, setSearched] = useState(false);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [opened, setOpened] = useState<number | null>(null);

  const search = (query: string) => {
    if (query.trim() === "" || loading) return;
    setError(null);
    setOpened(null);
    setSearched(true);
    setLoading(true);
    apiClient
      .searchClassics(query, 10)
      .then(
        (answer) => setHits(Array.isArray(answer) ? answer : []),
        (failure: unknown) => {
          setHits([]);
          setError(errorText(failure, "搜索失败，请稍后重试"));
        },
      )
      .finally(() => setLoading(false));
  };

  return (
    <div className="kn-screen kn-classics">
      <h1 className="kn-classics__heading kn-serif">古籍语义检索</h1>
      <p className="kn-classics__subtitle">Classical Text Semantic Search · 689 Texts</p>
      <form
        className="kn-search"
        onSubmit={(event) => {
          event.preventDefault();
          search(text);
        }}
      >
        <input
          type="search"
          className="kn-search__text"
          value={text}
          placeholder="搜索689部经典古籍..."
          onChange={(event) => setText(event.target.value)}
        />
        <button type="submit" className="btn btn--seal" disabled={loading || text.trim() === ""}>
          {loading ? "搜索中..." : "搜索"}
        </button>
      </form>

      {!searched && (
        <div className="kn-examples">
          {CLASSICS_EXAMPLES.map((example) => (
            <button
              key={example}
              type="button"
              className="kn-chip kn-chip--button"
              onClick={() => {
                setText(example);
                search(example);
              }}
            >
              {example}
            </button>
          ))}
        </div>
      )}

      {error !== null && <div className="kn-classics__error">{error}</div>}
      {loading && <p className="kn-status">搜索中...</p>}
      {!loading && searched && error === null && hits.length === 0 && <p className="kn-status">未找到相关结果</p>}

      <div className="kn-list">
        {hits.map((hit, index) => {
          const relevance = relevanceView(hit.relevance_score ?? 0);
          const open = opened === index;
          return (
            <article
              key={index}
              className={open ? "kn-card kn-card--open" : "kn-card"}
              role="button"
              tabIndex={0}
              aria-expanded={open}
              onClick={() => setOpened(open ? null : index)}
              onKeyDown={(event) => {
                if (event.key !== "Enter" && event.key !== " ") return;
                event.preventDefault();
                setOpened(open ? null : index);
              }}
            >
              <div className="kn-card__head">
                <div className="kn-card__names">
                  <span className="kn-classics__book kn-serif">{bookTitle(hit.source_name)}</span>
                  {hit.chapter && <span className="kn-card__secondary">{hit.chapter}</span>}
                </div>
                <div className="kn-relevance" title={relevance.label}>
                  <span className="kn-relevance__bar">
                    <span className="kn-relevance__fill" style={{ width: relevance.fill }} />
                  </span>
                  <span className="kn-relevance__label">{relevance.label}</span>
                </div>
              </div>
              <p className="kn-classics__excerpt kn-serif">{clipText(hit.text_excerpt ?? "")}</p>
              {open && hit.modern_interpretation && (
                <p className="kn-classics__interp">
                  <span className="kn-classics__interp-label">现代解读：</span>
                  {hit.modern_interpretation}
                </p>
              )}
            </article>
          );
        })}
      </div>
    </div>
  );
}
