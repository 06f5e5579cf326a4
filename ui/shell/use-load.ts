// One way for a screen to load what it shows: from the host (`invokeCommand`) or the cloud
// (`apiClient`). The screen reads fresh data each time it opens (there is no shared cache):
//
//   const visits = useLoad(() => invokeCommand("list_visits", { patientId }), [patientId]);
//   if (visits.status === "loading") return <p>{t("common.loading")}</p>;
//   if (visits.status === "failed") return <p className="error-box">{errorText(visits.error)}</p>;
//   … visits.value …                     after the screen's own change: visits.reload()
//
// An answer is taken only while its inputs are still the ones asked for: one that arrives after
// the inputs changed, after a newer reload, or after the screen left is dropped.

import { type DependencyList, useCallback, useEffect, useMemo, useRef, useState } from "react";

export type LoadState<T> =
  | { status: "loading" }
  | { status: "ready"; value: T }
  | { status: "failed"; error: unknown };

export type Load<T> = LoadState<T> & {
  /** True while an answer for the current inputs is awaited: the first load, a change, a reload. */
  pending: boolean;
  /**
   * The last answer taken, whatever inputs it was for; it stays through later loads and failures
   * (undefined before the first), for screens that keep showing the previous data meanwhile.
   */
  latest: T | undefined;
  /**
   * Asks again with the same inputs, after the screen's own change. The status stays as it is
   * (a ready value stays shown) until the new answer comes, so a reload does not flash "loading".
   */
  reload: () => void;
};

/**
 * Runs `load` when the screen opens and again whenever an input in `inputs` changes (compared
 * as by `useEffect`); `load` itself may be a new function on every render.
 */
export function useLoad<T>(load: () => Promise<T>, inputs: DependencyList): Load<T> {
  const latestLoad = useRef(load);
  useEffect(() => {
    latestLoad.current = load;
  });
  // A new token whenever the inputs change; answers are kept with the token they were asked for.
  const asked = useMemo(() => ({}), inputs);
  const [round, setRound] = useState(0);
  const [settled, setSettled] = useState<{ asked: object; round: number; state: LoadState<T> } | null>(null);
  const [latest, setLatest] = useState<T>();

  useEffect(() => {
    let current = true;
    new Promise<T>((resolve) => resolve(latestLoad.current())).then(
      (value) => {
        if (!current) return;
        setSettled({ asked, round, state: { status: "ready", value } });
        setLatest(() => value);
      },
      (error: unknown) => current && setSettled({ asked, round, state: { status: "failed", error } }),
    );
    return () => {
      current = false;
    };
  }, [asked, round]);

  const reload = useCallback(() => setRound((n) => n + 1), []);
  const mine = settled?.asked === asked ? settled : null;
  const state: LoadState<T> = mine ? mine.state : { status: "loading" };
  return { ...state, pending: mine?.round !== round, latest, reload };
}
