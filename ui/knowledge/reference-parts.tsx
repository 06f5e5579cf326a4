// Small pieces the three reference screens share.

import type { KeyboardEvent, ReactNode } from "react";

import { bookTitle } from "./reference-text";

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

/** "Label：value", drawn only when there is a value. */
export function FieldLine({ label, value, separator = "：" }: { label: string; value?: string; separator?: string }) {
  if (!value) return null;
  return (
    <p className="kn-field">
      <span className="kn-field__label">
        {label}
        {separator}
      </span>
      {value}
    </p>
  );
}

export function CautionPanel({ label, value, separator = "：" }: { label: string; value?: string; separator?: string }) {
  if (!value) return null;
  return (
    <p className="kn-caution">
      <span className="kn-caution__label">
        {label}
        {separator}
      </span>
      {value}
    </p>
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
