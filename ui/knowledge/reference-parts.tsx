// Small pieces the three reference screens share.

import type { KeyboardEvent, ReactNode } from "react";

import { bookTitle } from "./reference-text";
import "./knowledge.css";

/** "Herbs / 本草" in English, "本草 / 中药" in Chinese. */
export function ReferenceHeading({ title, chinese, english }: { title: string; chinese: string; english: boolean }) {
  return <h1 className="kn-heading">{english ? `${title} / ${chinese}` : `${chinese} / ${title}`}</h1>;
}

export interface SearchFormProps {
  text: string;
  onText: (text: string) => void;
  onSearch: () => void;
  placeholder: string;
  button: string;
  children?: ReactNode;
}

/** One text field and a button; Enter in the field searches too. */
export function SearchForm({ text, onText, onSearch, placeholder, button, children }: SearchFormProps) {
  return (
    <form
      className="kn-search"
      onSubmit={(event) => {
        event.preventDefault();
        onSearch();
      }}
    >
      <input
        type="search"
        className="kn-search__text"
        value={text}
        placeholder={placeholder}
        onChange={(event) => onText(event.target.value)}
      />
      {children}
      <button type="submit" className="btn btn--seal">
        {button}
      </button>
    </form>
  );
}

export interface FieldLineProps {
  label: string;
  value?: string;
  separator?: string;
  /** Contraindications: a pale red panel with the label in the danger colour. */
  caution?: boolean;
}

/** "Label：value", drawn only when there is a value. */
export function FieldLine({ label, value, separator = "：", caution = false }: FieldLineProps) {
  if (!value) return null;
  const block = caution ? "kn-caution" : "kn-field";
  return (
    <p className={block}>
      <span className={`${block}__label`}>
        {label}
        {separator}
      </span>
      {value}
    </p>
  );
}

export interface CardNamesProps {
  main: string;
  secondary: string;
  pinyin?: string;
  code?: string;
  /** Extra class of the main name, e.g. the serif face. */
  mainClass?: string;
  codeClass?: string;
}

/** The head of a result card: main name, then code, pinyin and secondary name when present. */
export function CardNames({ main, secondary, pinyin, code, mainClass, codeClass }: CardNamesProps) {
  return (
    <div className="kn-card__names">
      <span className={mainClass ? `kn-card__name ${mainClass}` : "kn-card__name"}>{main}</span>
      {code && <span className={codeClass ? `kn-card__code ${codeClass}` : "kn-card__code"}>{code}</span>}
      {pinyin && <span className="kn-card__pinyin">{pinyin}</span>}
      {secondary && <span className="kn-card__secondary">{secondary}</span>}
    </div>
  );
}

export function SourceBook({ title }: { title?: string }) {
  return title ? <p className="kn-book">{bookTitle(title)}</p> : null;
}

export interface ExpandableCardProps {
  id: string;
  expanded: boolean;
  onToggle: (id: string) => void;
  children: ReactNode;
  className?: string;
}

/** A result card that opens and closes on a click, or Enter and Space from the keyboard. */
export function ExpandableCard({ id, expanded, onToggle, children, className }: ExpandableCardProps) {
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    onToggle(id);
  };
  return (
    <article
      className={["kn-card", expanded && "kn-card--open", className].filter(Boolean).join(" ")}
      role="button"
      tabIndex={0}
      aria-expanded={expanded}
      onClick={() => onToggle(id)}
      onKeyDown={onKeyDown}
    >
      {children}
    </article>
  );
}

/** The list area: loading text while asking, the empty text for an empty answer, else the cards. */
export function ResultArea<T>({
  list,
  loadingText,
  emptyText,
  render,
}: {
  list: { items: T[] | null; loading: boolean };
  loadingText: string;
  emptyText: string;
  render: (item: T) => ReactNode;
}) {
  if (list.loading) return <p className="kn-status">{loadingText}</p>;
  if (list.items === null) return null;
  if (list.items.length === 0) return <p className="kn-status">{emptyText}</p>;
  return <div className="kn-list">{list.items.map(render)}</div>;
}
