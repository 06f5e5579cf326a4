import type { TextKey, TextParams } from "../i18n/i18n";
import { useI18n } from "../i18n/use-i18n";

/** How a card's last action ended: kept as a key, so that the message follows a change of language. */
export type Outcome = { done: TextKey; params?: TextParams } | { failed: string };

/** The success notice or the failure's text of a card's last action; nothing before the first. */
export function OutcomeBox({ outcome, doneTestId }: { outcome: Outcome | null; doneTestId?: string }) {
  const { t } = useI18n();
  if (!outcome) return null;
  if ("done" in outcome)
    return (
      <p className="success-box" role="status" data-testid={doneTestId}>
        {t(outcome.done, outcome.params)}
      </p>
    );
  return (
    <p className="error-box" role="alert">
      {outcome.failed}
    </p>
  );
}
