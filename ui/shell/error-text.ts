// The text of a failure, for showing it: what a screen puts in its error box or alert. Every
// `catch` and every failed load in the interface turns its error into text through here.

/**
 * The failure's own message: an Error's (a `HostError` carries the host's string as it came, an
 * `ApiError` the service's detail), a thrown text itself, or the `message` text of a plain
 * object; `fallback` when there is none or it is empty.
 */
export function errorText(failure: unknown, fallback = ""): string {
  let text: unknown = "";
  if (failure instanceof Error) text = failure.message;
  else if (typeof failure === "string") text = failure;
  else if (typeof failure === "object" && failure !== null) text = (failure as { message?: unknown }).message;
  return typeof text === "string" && text !== "" ? text : fallback;
}
