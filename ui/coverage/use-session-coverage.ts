import { useMemo } from "react";

import type { PlanSessionWithPatient } from "../host/records";
import { localDateText } from "../shell/dates";
import { useLoad } from "../shell/use-load";
import type { CoverageMark } from "./coverage-count";
import { countOf, loadCoverage } from "./coverage-load";

const noMarks: ReadonlyMap<string, CoverageMark> = new Map();

/**
 * The coverage marks of the sessions of every patient among `rows`, counted over each patient's
 * whole record; read again whenever the rows are, and drawn once they come (the screen does not
 * wait for them).
 */
export function useSessionCoverage(rows: readonly PlanSessionWithPatient[]): ReadonlyMap<string, CoverageMark> {
  const patients = useMemo(() => [...new Set(rows.map((row) => row.patient_id))], [rows]);
  const load = useLoad(async () => {
    const today = localDateText(new Date());
    const records = await Promise.all(patients.map(loadCoverage));
    return new Map(records.flatMap((record) => [...countOf(record, today).marks]));
  }, [patients]);
  return load.latest ?? noMarks;
}
