import type { DictionaryKey } from "./keys";

export type Locale = "zh" | "en";

/**
 * Keys the consultation screen builds from stored Chinese terms; the term is
 * whatever the record holds, so these cannot be checked ahead of time.
 */
export type BuiltKey =
  | `consult.tongue.color.${string}`
  | `consult.tongue.coating.${string}`
  | `consult.tongue.shape.${string}`
  | `consult.pulse.pos.${string}`
  | `consult.pulse.q.${string}`;

export type TextKey = DictionaryKey | BuiltKey;

/** Values for `{name}` placeholders; null or undefined leaves the placeholder visible. */
export type TextParams = Readonly<Record<string, string | number | null | undefined>>;

export type Dictionary = Readonly<Record<string, string>>;
/** The dictionaries at hand: a language's is fetched when it is first needed. */
export type Dictionaries = Readonly<Partial<Record<Locale, Dictionary>>>;

export type Translate = (key: TextKey, params?: TextParams) => string;

export const LOCALE_STORAGE_KEY = "tcm_locale";

// Each dictionary is a script of its own, fetched beside the entry script and only for the
// language in use: the sign-in screen needs neither the other language nor the dictionaries'
// weight in the script the window loads first.
const fetchers: Record<Locale, () => Promise<{ default: Dictionary }>> = {
  en: () => import("./en.json"),
  zh: () => import("./zh.json"),
};
const loaded: Partial<Record<Locale, Dictionary>> = {};

/** Fetches a language's dictionary once; every localisation made without its own sees it. */
export async function loadDictionary(locale: Locale): Promise<void> {
  loaded[locale] ??= (await fetchers[locale]()).default;
}

const placeholder = /\{([A-Za-z0-9_]+)\}/g;

/** Reads a stored choice; anything but exactly "en" or "zh" starts in English. */
export function parseLocale(stored: string | null | undefined): Locale {
  return stored === "zh" || stored === "en" ? stored : "en";
}

export function documentLanguage(locale: Locale): string {
  return locale === "zh" ? "zh-CN" : "en";
}

/** Fills `{name}` placeholders; ones without a value stay as written so gaps are visible. */
export function fillPlaceholders(text: string, params: TextParams): string {
  return text.replace(placeholder, (whole, name: string) => {
    const value = Object.hasOwn(params, name) ? params[name] : undefined;
    return value === null || value === undefined ? whole : String(value);
  });
}

/** The text of a key in a language, falling back to English and then to the key itself. */
export function lookup(
  dictionaries: Dictionaries,
  locale: Locale,
  key: string,
  params?: TextParams,
): string {
  const text = dictionaries[locale]?.[key] ?? dictionaries.en?.[key] ?? key;
  return params ? fillPlaceholders(text, params) : text;
}

export interface Localisation {
  readonly locale: Locale;
  setLocale(locale: Locale): void;
  t: Translate;
  /** Looks up a key in a given language, for callers that hold a snapshot of the locale. */
  translate(locale: Locale, key: TextKey, params?: TextParams): string;
  /** Calls `listener` after every change of language; returns the unsubscribe function. */
  subscribe(listener: () => void): () => void;
}

export interface LocalisationOptions {
  storage?: Storage;
  root?: HTMLElement;
  dictionaries?: Dictionaries;
}

export function createLocalisation(options: LocalisationOptions = {}): Localisation {
  const storage = options.storage ?? window.localStorage;
  const root = options.root ?? document.documentElement;
  const dictionaries = options.dictionaries ?? loaded;
  const listeners = new Set<() => void>();
  let current = parseLocale(storage.getItem(LOCALE_STORAGE_KEY));

  const apply = () => {
    storage.setItem(LOCALE_STORAGE_KEY, current);
    root.setAttribute("lang", documentLanguage(current));
  };
  apply();

  const translate = (locale: Locale, key: TextKey, params?: TextParams) =>
    lookup(dictionaries, locale, key, params);

  return {
    get locale() {
      return current;
    },
    setLocale(locale) {
      const change = () => {
        const changed = locale !== current;
        current = locale;
        apply();
        if (changed) listeners.forEach((listener) => listener());
      };
      // The language changes once its words are there, never to a screen of bare keys.
      if (dictionaries[locale]) change();
      else void loadDictionary(locale).then(change);
    },
    t: (key, params) => translate(current, key, params),
    translate,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

let shared: Localisation | undefined;

/** The interface's one localisation service, made on first use from local storage. */
export function localisation(): Localisation {
  shared ??= createLocalisation();
  return shared;
}
