/** Stands in the layout for a screen that is not built yet, so its route already exists. */
export function EmptyPage() {
  return <div className="empty-page" data-testid="empty-page" />;
}
