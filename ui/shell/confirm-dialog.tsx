import { useI18n } from "../i18n/use-i18n";

export interface ConfirmDialogProps {
  message: string;
  onConfirm: () => void;
  onCancel: () => void;
  danger?: boolean;
}

/** A modal question; a click on the dimmed backdrop counts as Cancel. */
export function ConfirmDialog({ message, onConfirm, onCancel, danger = false }: ConfirmDialogProps) {
  const { t } = useI18n();
  return (
    <div className="dialog-backdrop" data-testid="confirm-backdrop" onClick={onCancel}>
      <div
        className="dialog"
        role="alertdialog"
        aria-modal="true"
        aria-label={message}
        onClick={(event) => event.stopPropagation()}
      >
        <p className="dialog__message">{message}</p>
        <div className="dialog__actions">
          <button type="button" className="btn" onClick={onCancel}>
            {t("common.cancel")}
          </button>
          <button
            type="button"
            className={danger ? "btn btn--danger" : "btn btn--seal"}
            onClick={onConfirm}
            autoFocus
          >
            {t("common.confirm")}
          </button>
        </div>
      </div>
    </div>
  );
}
