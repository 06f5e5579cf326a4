import type { ReactNode } from "react";

export interface ModalCardProps {
  label: string;
  onClose: () => void;
  header: ReactNode;
  children: ReactNode;
  className?: string;
}

/** A card over the dimmed page; the ✕ or a click outside the card closes it. */
export function ModalCard({ label, onClose, header, children, className }: ModalCardProps) {
  return (
    <div className="dialog-backdrop" data-testid="modal-backdrop" onClick={onClose}>
      <div
        className={["kn-modal", className].filter(Boolean).join(" ")}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        onClick={(event) => event.stopPropagation()}
      >
        <header className="kn-modal__head">
          <div className="kn-modal__title">{header}</div>
          <button type="button" className="kn-modal__close" aria-label="✕" onClick={onClose}>
            ✕
          </button>
        </header>
        <div className="kn-modal__body">{children}</div>
      </div>
    </div>
  );
}
