import type { PlanSessionWithPatient } from "../host/records";
import { localDateText } from "../shell/dates";
import { useLoad } from "../shell/use-load";
import type { CoverageMark } from "./coverage-count";
import { loadRangeCoverage } from "./coverage-load";

const noMarks: ReadonlyMap<string, CoverageMark> = new Map();

/**
 * The coverage marks of the sessions in `range`, counted over each patient's whole year; read
 * again whenever `rows` (the range's sessions) are, and drawn once they come (the screen does not
 * wait for them).
 */
export function useSessionCoverage(
  range: { start: string; end: string },
  rows: readonly PlanSessionWithPatient[],
): ReadonlyMap<string, CoverageMark> {
  const load = useLoad(() => loadRangeCoverage(range, localDateText(new Date())), [rows]);
  return load.latest ?? noMarks;
}
