import { useI18n } from "../i18n/use-i18n";

/** The two adjoining language buttons of the top bar and the sign-in screen. */
export function LanguageSwitch({ className = "" }: { className?: string }) {
  const { locale, setLocale } = useI18n();
  const button = (code: "zh" | "en", label: string, tooltip: string) => (
    <button
      type="button"
      className={locale === code ? "lang-switch__btn lang-switch__btn--on" : "lang-switch__btn"}
      title={tooltip}
      aria-pressed={locale === code}
      onClick={() => setLocale(code)}
    >
      {label}
    </button>
  );
  return (
    <div className={`lang-switch ${className}`}>
      {button("zh", "中", "简体中文")}
      {button("en", "EN", "English")}
    </div>
  );
}
