// The one modal of the interface: a card over the dimmed page. Escape and a click on the backdrop
// close it; focus moves into it when it opens and back to what had it when it closes. Every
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
    if (event.key !== "Escape") return;
    // Only the innermost of nested dialogs closes.
    event.stopPropagation();
    onClose();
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
