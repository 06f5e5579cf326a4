// The window draws a copy of this page's first frame itself while the web process starts, and
// keeps it over the page until told that the page has drawn its own: two frames on, it has.
export function tellWindowDrawn(): void {
  const handlers = window.webkit?.messageHandlers as { drawn?: { postMessage(message: string): unknown } } | undefined;
  requestAnimationFrame(() => requestAnimationFrame(() => void handlers?.drawn?.postMessage("")));
}
