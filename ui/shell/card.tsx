import type { ReactNode } from "react";

export type CardAccent = "ink" | "seal" | "gold";
export type CardPadding = "normal" | "tight" | "none";

export interface CardProps {
  accent?: CardAccent;
  title?: ReactNode;
  /** Shown at the right end of the title row. */
  action?: ReactNode;
  padding?: CardPadding;
  className?: string;
  children?: ReactNode;
}

/** A titled panel; the accent colours the title. */
export function Card({ accent, title, action, padding = "normal", className, children }: CardProps) {
  const classes = ["card", `card--${padding}`, accent && `card--${accent}`, className];
  const hasHead = title !== undefined || action !== undefined;
  return (
    <section className={classes.filter(Boolean).join(" ")}>
      {hasHead && (
        <header className="card__head">
          {title !== undefined && <h2 className="card__title">{title}</h2>}
          {action}
        </header>
      )}
      {children}
    </section>
  );
}
