import {
  type ReactNode,
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useState,
} from "react";

export interface BreadcrumbItem {
  label: string;
  /** The path the item links to; the last item is never a link. */
  to?: string;
}

export interface BreadcrumbService {
  /** The current trail, empty unless a displayed screen declared one. */
  breadcrumb: BreadcrumbItem[];
  /** Replaces the trail; a list equal in content to the current one changes nothing. */
  setBreadcrumb: (items: BreadcrumbItem[]) => void;
}

const sameTrail = (a: BreadcrumbItem[], b: BreadcrumbItem[]) =>
  a.length === b.length && a.every((item, i) => item.label === b[i].label && item.to === b[i].to);

// Outside the layout (a screen rendered on its own in a test) declaring a trail does nothing.
const BreadcrumbContext = createContext<BreadcrumbService>({
  breadcrumb: [],
  setBreadcrumb: () => {},
});

export function BreadcrumbProvider({ children }: { children: ReactNode }) {
  const [breadcrumb, setTrail] = useState<BreadcrumbItem[]>([]);
  const setBreadcrumb = useCallback(
    (items: BreadcrumbItem[]) => setTrail((current) => (sameTrail(current, items) ? current : items)),
    [],
  );
  const service = useMemo(() => ({ breadcrumb, setBreadcrumb }), [breadcrumb, setBreadcrumb]);
  return <BreadcrumbContext.Provider value={service}>{children}</BreadcrumbContext.Provider>;
}

export function useBreadcrumb(): BreadcrumbService {
  return useContext(BreadcrumbContext);
}

/**
 * Declares the screen's trail while the screen is displayed: the trail follows `items` whenever
 * their content changes and becomes empty when the screen leaves. Items may be built inline on
 * every render; only a change of content reaches the shell.
 */
export function useSetBreadcrumb(items: BreadcrumbItem[]): void {
  const { setBreadcrumb } = useBreadcrumb();
  const content = JSON.stringify(items.map(({ label, to }) => [label, to ?? null]));
  useEffect(() => {
    const trail = (JSON.parse(content) as [string, string | null][]).map(([label, to]) =>
      to === null ? { label } : { label, to },
    );
    setBreadcrumb(trail);
  }, [content, setBreadcrumb]);
  useEffect(() => () => setBreadcrumb([]), [setBreadcrumb]);
}
