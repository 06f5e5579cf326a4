import { useCallback, useSyncExternalStore } from "react";
import { type Locale, type Translate, localisation } from "./i18n";

export interface I18n {
  locale: Locale;
  setLocale: (locale: Locale) => void;
  /** Bound to the rendered language, so its identity changes when the language does. */
  t: Translate;
}

export function useI18n(): I18n {
  const service = localisation();
  const locale = useSyncExternalStore(service.subscribe, () => service.locale);
  const t = useCallback<Translate>(
    (key, params) => service.translate(locale, key, params),
    [service, locale],
  );
  const setLocale = useCallback((next: Locale) => service.setLocale(next), [service]);
  return { locale, setLocale, t };
}
