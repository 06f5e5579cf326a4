// The one modal of the interface: a card over the dimmed page. Escape and a click on the backdrop
// close it; focus moves into it when it opens, Tab and Shift+Tab go round the controls inside
// without leaving it, and focus goes back to what had it when it closes. Every
// dialog (confirmations, record forms, reference cards, the plan editor…) is built on it:
//
//   {open && (
//     <Dialog label={t("schedule.reschedule")} onClose={() => setOpen(false)} className="reschedule">
//       …
//     </Dialog>
//   )}

import { type KeyboardEvent, type MouseEvent, type ReactNode, useEffect, useRef } from "react";

export interface DialogProps {
  /** The dialog's accessible name. */
  label: string;
  onClose: () => void;
  children: ReactNode;
  /** The card's class; the plain small card ("dialog") when absent. */
  className?: string;
  /** "alertdialog" for a question that needs an answer. */
  role?: "dialog" | "alertdialog";
}

// What Tab can reach inside a card.
const tabbable =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function tabStops(card: HTMLElement): HTMLElement[] {
  return [...card.querySelectorAll<HTMLElement>(tabbable)].filter((element) => !element.closest("[hidden]"));
}

export function Dialog({ label, onClose, children, className = "dialog", role = "dialog" }: DialogProps) {
  const card = useRef<HTMLDivElement>(null);
  // Read while rendering, before a control inside takes focus with `autoFocus`.
  const opener = useRef(document.activeElement);
  // A press that starts inside the card and ends outside (selecting text) is not a click outside.
  const pressedInside = useRef(false);

  useEffect(() => {
    const element = card.current;
    if (element && !element.contains(document.activeElement)) element.focus();
    const returnTo = opener.current;
    return () => {
      if (returnTo instanceof HTMLElement && returnTo.isConnected) returnTo.focus();
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Tab") return keepTabInside(event);
    if (event.key !== "Escape") return;
    // Only the innermost of nested dialogs closes.
    event.stopPropagation();
    onClose();
  };

  // Only the innermost of nested dialogs keeps Tab; the browser moves focus where it is not at
  // an end.
  const keepTabInside = (event: KeyboardEvent) => {
    const element = card.current;
    if (!element || !element.contains(event.target as Node)) return;
    event.stopPropagation();
    const stops = tabStops(element);
    if (stops.length === 0) {
      event.preventDefault();
      return;
    }
    const first = stops[0];
    const last = stops[stops.length - 1];
    const at = document.activeElement;
    if (event.shiftKey ? at === first || at === element : at === last) {
      event.preventDefault();
      (event.shiftKey ? last : first).focus();
    }
  };

  const onBackdropClick = (event: MouseEvent) => {
    const outside = event.target === event.currentTarget && !pressedInside.current;
    pressedInside.current = false;
    if (outside) onClose();
  };

  return (
    <div className="dialog-backdrop" data-testid="dialog-backdrop" onClick={onBackdropClick} onKeyDown={onKeyDown}>
      <div
        ref={card}
        className={className}
        role={role}
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
        onMouseDown={() => {
          pressedInside.current = true;
        }}
      >
        {children}
      </div>
    </div>
  );
}
