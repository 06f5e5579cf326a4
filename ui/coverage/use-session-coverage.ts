import { useEffect, useState } from "react";

import type { PlanSessionWithPatient } from "../host/records";
import { localDateText } from "../shell/dates";
import { useLoad } from "../shell/use-load";
import type { CoverageMark } from "./coverage-count";
import { loadRangeCoverage } from "./coverage-load";

const noMarks: ReadonlyMap<string, CoverageMark> = new Map();

/**
 * How long a range's sessions stay shown before their coverage is read. Counting a busy month's
 * patients over their whole year is a long read; one asked for each month paged through would
 * hold up the month the practitioner stops at, and its marks would be thrown away.
 */
export const coveragePauseMs = 250;

/**
 * The coverage marks of the sessions in `range`, counted over each patient's whole year; read
 * again whenever `rows` (the range's sessions) are, once they have stayed a moment, and drawn once
 * they come (the screen does not wait for them).
 */
export function useSessionCoverage(
  range: { start: string; end: string },
  rows: readonly PlanSessionWithPatient[],
): ReadonlyMap<string, CoverageMark> {
  const [settled, setSettled] = useState<{ start: string; end: string } | null>(null);
  const { start, end } = range;
  useEffect(() => {
    const timer = window.setTimeout(() => setSettled({ start, end }), coveragePauseMs);
    return () => window.clearTimeout(timer);
  }, [rows, start, end]);
  const load = useLoad(
    () => (settled ? loadRangeCoverage(settled, localDateText(new Date())) : Promise.resolve(noMarks)),
    [settled],
  );
  return load.latest ?? noMarks;
}
