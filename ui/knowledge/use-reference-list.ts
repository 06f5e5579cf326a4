import { useCallback, useState } from "react";

export interface ReferenceList<T> {
  /** The last answer, or null before the first one. */
  items: T[] | null;
  loading: boolean;
  expandedId: string | null;
  /** Shows `request`'s answer when it comes; a failure leaves the previous list. */
  run(request: Promise<T[]>): void;
  toggle(id: string): void;
}

/**
 * The state of a reference screen's result list. Requests are not cancelled: each answer
 * replaces the list when it arrives, and the loading text stays while any is outstanding.
 */
export function useReferenceList<T>(): ReferenceList<T> {
  const [items, setItems] = useState<T[] | null>(null);
  const [pending, setPending] = useState(0);
  const [expandedId, setExpandedId] = useState<string | null>(null);

  const run = useCallback((request: Promise<T[]>) => {
    setPending((count) => count + 1);
    request
      .then((answer) => setItems(Array.isArray(answer) ? answer : []))
      .catch(() => {})
      .finally(() => setPending((count) => count - 1));
  }, []);

  const toggle = useCallback((id: string) => setExpandedId((current) => (current === id ? null : id)), []);

  return { items, loading: pending > 0, expandedId, run, toggle };
}
