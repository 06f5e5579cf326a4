// The text of a failure, for showing it: what a screen puts in its error box or alert. Every
// `catch` and every failed load in the interface turns its error into text through here.

import { type TextKey, type Translate, localisation } from "../i18n/i18n";

/**
 * A failure whose words for the user are a dictionary entry: shown in the interface's language,
 * whatever its own message (kept for logs) says.
 */
export class LocalisedError extends Error {
  constructor(
    readonly textKey: TextKey,
    message: string,
    options?: ErrorOptions,
  ) {
    super(message, options);
  }
}

/** The host's words, at the start of its message, for a command that could not reach the clinic server. */
export const SERVER_UNREACHABLE = "The clinic server cannot be reached";

/**
 * The failure's own message as it came: an Error's (a `HostError` carries the host's string, an
 * `ApiError` the service's detail), a thrown text itself, or the `message` text of a plain
 * object; `fallback` when there is none or it is empty.
 */
export function failureMessage(failure: unknown, fallback = ""): string {
  let text: unknown = "";
  if (failure instanceof Error) text = failure.message;
  else if (typeof failure === "string") text = failure;
  else if (typeof failure === "object" && failure !== null) text = (failure as { message?: unknown }).message;
  return typeof text === "string" && text !== "" ? text : fallback;
}

/**
 * The failure's message for showing. A `LocalisedError` (a call to the service that got no
 * answer) says its dictionary entry, whatever the engine's words were; so does a host command
 * that could not reach the clinic server, keeping the details that follow those words.
 */
export function errorText(failure: unknown, fallback = ""): string {
  if (failure instanceof LocalisedError) return localisation().t(failure.textKey);
  const text = failureMessage(failure, fallback);
  if (text.startsWith(SERVER_UNREACHABLE))
    return localisation().t("server.unreachable") + text.slice(SERVER_UNREACHABLE.length);
  return text;
}

/**
 * A message a screen shows until it goes: a dictionary key, or a failure with what to say when
 * it carries no text of its own. Screens keep this rather than the text, so a change of
 * language while it is shown draws it again in the new language.
 */
export type Message = { key: TextKey } | { failure: unknown; fallbackKey?: TextKey; fallbackText?: string };

export function messageText(message: Message, t: Translate): string {
  if ("key" in message) return t(message.key);
  return errorText(message.failure, message.fallbackKey ? t(message.fallbackKey) : (message.fallbackText ?? ""));
}
