// Interface-wide zoom, kept in local storage and driven by Ctrl/Cmd shortcuts. Keys are read by
// physical code so the shortcuts sit in the same place on every keyboard layout.

export const ZOOM_STORAGE_KEY = "tcm_zoom";
export const MIN_ZOOM = 0.6;
export const MAX_ZOOM = 2.0;
export const ZOOM_STEP = 0.1;
export const NEUTRAL_ZOOM = 1;

/** Rounds to one decimal, then clamps to the allowed range. */
export function normaliseZoom(z: number): number {
  const rounded = Math.round(z * 10) / 10;
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, rounded));
}

/** The zoom a stored text stands for; anything that is not a positive finite number gives 1. */
export function parseStoredZoom(stored: string | null): number {
  if (stored === null || stored.trim() === "") return NEUTRAL_ZOOM;
  const value = Number(stored);
  return Number.isFinite(value) && value > 0 ? normaliseZoom(value) : NEUTRAL_ZOOM;
}

/** The zoom after a shortcut, or null when the key is not a zoom shortcut. */
export function zoomAfterKey(code: string, zoom: number): number | null {
  switch (code) {
    case "Equal":
    case "NumpadAdd":
      return normaliseZoom(zoom + ZOOM_STEP);
    case "Minus":
    case "NumpadSubtract":
      return normaliseZoom(zoom - ZOOM_STEP);
    case "Digit0":
    case "Numpad0":
      return NEUTRAL_ZOOM;
    default:
      return null;
  }
}

export function applyZoom(root: HTMLElement, zoom: number): void {
  // An empty value removes the factor altogether.
  root.style.zoom = zoom === NEUTRAL_ZOOM ? "" : String(zoom);
}

/**
 * Applies the stored zoom and installs the shortcut handler; returns the function that removes
 * the handler again.
 */
export function installZoom(
  target: Window = window,
  storage: Storage = target.localStorage,
  root: HTMLElement = target.document.documentElement,
): () => void {
  let zoom = parseStoredZoom(storage.getItem(ZOOM_STORAGE_KEY));
  applyZoom(root, zoom);
  const onKey = (event: KeyboardEvent) => {
    if (!event.ctrlKey && !event.metaKey) return;
    const next = zoomAfterKey(event.code, zoom);
    if (next === null) return;
    event.preventDefault();
    zoom = next;
    applyZoom(root, zoom);
    storage.setItem(ZOOM_STORAGE_KEY, String(zoom));
  };
  target.addEventListener("keydown", onKey);
  return () => target.removeEventListener("keydown", onKey);
}
