// A screen's code fetched ahead of the click that shows it: a link the user is about to click
// (the pointer over it, or the keyboard's focus on it) asks for the code of the screen it leads
// to, so the click finds it loaded. The route table offers every screen here.

const fetchers = new Map<string, () => Promise<void>>();

/** Called by the route table for each screen, with its path below the root ("patients/detail"). */
export function offerScreen(path: string, fetch: () => Promise<void>): void {
  fetchers.set(path, fetch);
}

/**
 * Starts fetching the code of the screen at `path` unless it is loaded or on its way; settles
 * once it is there (or could not be had: the route shows that failure when it is opened).
 */
export function preloadScreen(path: string): Promise<void> {
  return fetchers.get(path)?.() ?? Promise.resolve();
}

/**
 * Fetches the code of the screen at `path` once the page has nothing else to do, for a screen
 * the practitioner is all but sure to open next; answers the way to call it off.
 */
export function preloadWhenIdle(path: string): () => void {
  return whenIdle(() => void preloadScreen(path));
}

/** Runs `task` once the page has nothing else to do (within two seconds); answers the way to call it off. */
export function whenIdle(task: () => void): () => void {
  if (typeof window.requestIdleCallback === "function") {
    const id = window.requestIdleCallback(task, { timeout: 2000 });
    return () => window.cancelIdleCallback(id);
  }
  const timer = window.setTimeout(task, 1000);
  return () => window.clearTimeout(timer);
}
