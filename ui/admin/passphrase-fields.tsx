import { useI18n } from "../i18n/use-i18n";
import { Field } from "../shell/form-kit";
import { passphraseProblem } from "./archive";

import "./admin.css";

export interface PassphraseFieldsProps {
  /** The inputs' names are `${name}` and `${name}Again`. */
  name: string;
  passphrase: string;
  repeated: string;
  onPassphrase: (value: string) => void;
  onRepeated: (value: string) => void;
  /** Only one field is asked (an archive being restored, or written without encryption). */
  single?: boolean;
  placeholder?: string;
  /** Says what is lost with the passphrase. */
  warning: "archive.passphraseWarning" | "offsite.passphraseWarning";
}

/** A passphrase asked twice, the word when the two differ, and why it must not be lost. */
export function PassphraseFields({
  name,
  passphrase,
  repeated,
  onPassphrase,
  onRepeated,
  single = false,
  placeholder,
  warning,
}: PassphraseFieldsProps) {
  const { t } = useI18n();
  const differ = !single && repeated !== "" && passphraseProblem(passphrase, repeated) === "archive.passphraseMismatch";
  return (
    <>
      <div className="archive__passphrases">
        <Field label={t("archive.passphrase")}>
          <input
            type="password"
            name={name}
            autoComplete="new-password"
            placeholder={placeholder}
            value={passphrase}
            onChange={(event) => onPassphrase(event.target.value)}
          />
        </Field>
        <Field label={t("archive.passphraseAgain")}>
          <input
            type="password"
            name={`${name}Again`}
            autoComplete="new-password"
            value={repeated}
            disabled={single}
            onChange={(event) => onRepeated(event.target.value)}
          />
        </Field>
      </div>
      {differ && <p className="muted">{t("archive.passphraseMismatch")}</p>}
      <p className="warning-box archive__note" role="note">
        {t(warning)}
      </p>
    </>
  );
}
