import { useI18n } from "../i18n/use-i18n";
import { Dialog } from "./dialog";

export interface ConfirmDialogProps {
  message: string;
  onConfirm: () => void;
  onCancel: () => void;
  danger?: boolean;
}

/** A modal question; the backdrop and Escape count as Cancel. */
export function ConfirmDialog({ message, onConfirm, onCancel, danger = false }: ConfirmDialogProps) {
  const { t } = useI18n();
  return (
    <Dialog label={message} onClose={onCancel} role="alertdialog">
      <p className="dialog__message">{message}</p>
      <div className="dialog__actions">
        <button type="button" className="btn" onClick={onCancel}>
          {t("common.cancel")}
        </button>
        <button type="button" className={danger ? "btn btn--danger" : "btn btn--seal"} onClick={onConfirm} autoFocus>
          {t("common.confirm")}
        </button>
      </div>
    </Dialog>
  );
}
