import type { ReactNode } from "react";

import { Dialog } from "../shell/dialog";
import "./knowledge.css";

export interface ModalCardProps {
  label: string;
  onClose: () => void;
  header: ReactNode;
  children: ReactNode;
  className?: string;
}

/** A reference card in a dialog: a head with the name and a ✕, then the body. */
export function ModalCard({ label, onClose, header, children, className }: ModalCardProps) {
  return (
    <Dialog label={label} onClose={onClose} className={["kn-modal", className].filter(Boolean).join(" ")}>
      <header className="kn-modal__head">
        <div className="kn-modal__title">{header}</div>
        <button type="button" className="kn-modal__close" aria-label="✕" onClick={onClose}>
          ✕
        </button>
      </header>
      <div className="kn-modal__body">{children}</div>
    </Dialog>
  );
}
