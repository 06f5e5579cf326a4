/**
 * For a note that takes the place of the control just used (a confirmation after its button):
 * when that control's going left the focus nowhere, the note takes it, so that the next Tab goes
 * on from there instead of from the top of the page. Give it as the note's ref, with tabIndex -1.
 */
export function takeLostFocus(note: HTMLElement | null): void {
  if (!note) return;
  const at = document.activeElement;
  if (at === null || at === document.body) note.focus({ preventScroll: true });
}
