import { useCallback, useEffect, useState } from "react";

/** How many rows a long list draws at first, and how many more each time its end comes near. */
export const listStep = 40;

/**
 * The part of `items` that a long list draws: the first `listStep`, and `listStep` more each time
 * the element given to `endRef` (placed after the rows) comes within a screen of the view.
 * Drawing a ten-year practice's 5,000 patients at once holds the page for seconds; the eye sees a
 * few dozen, and search finds the rest. Without IntersectionObserver everything is drawn.
 */
export function useGrowingList<T>(items: readonly T[]): {
  shown: readonly T[];
  endRef: (node: Element | null) => void;
} {
  const observable = typeof IntersectionObserver === "function";
  const [count, setCount] = useState(listStep);
  const [end, setEnd] = useState<Element | null>(null);
  const endRef = useCallback((node: Element | null) => setEnd(node), []);

  // Observed afresh after each growth: an end still in view then asks for more at once.
  useEffect(() => {
    if (!end || !observable) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setCount((shown) => shown + listStep);
      },
      { rootMargin: "100% 0px" },
    );
    observer.observe(end);
    return () => observer.disconnect();
  }, [end, count, observable]);

  return { shown: observable && items.length > count ? items.slice(0, count) : items, endRef };
}
