import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { PlanSessionWithPatient } from "../host/records";
import { installFakeBridge } from "../testing/fake-bridge";
import { coveragePauseMs, useSessionCoverage } from "./use-session-coverage";

function Marks({ range, rows }: { range: { start: string; end: string }; rows: PlanSessionWithPatient[] }) {
  useSessionCoverage(range, rows);
  return null;
}

const month = (m: string) => ({ start: `2025-${m}-01`, end: `2025-${m}-28` });

describe("useSessionCoverage", () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("reads the coverage of the range it stops at, not of each one paged through, and again when its rows change", async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge({ list_coverage_records: () => ({ patients: [], plan_visits: [], visits: [], sessions: [] }) });
    const reads = () => bridge.calls.filter((call) => call.cmd === "list_coverage_records").map((call) => call.args);
    const view = render(<Marks range={month("01")} rows={[]} />);
    for (const m of ["02", "03", "04"]) {
      await act(() => vi.advanceTimersByTimeAsync(coveragePauseMs / 2));
      view.rerender(<Marks range={month(m)} rows={[]} />);
    }
    expect(reads()).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(coveragePauseMs));
    expect(reads()).toEqual([month("04")]);

    // The same month read again (a session done): its coverage follows, after the pause.
    view.rerender(<Marks range={month("04")} rows={[]} />);
    await act(() => vi.advanceTimersByTimeAsync(coveragePauseMs));
    expect(reads()).toEqual([month("04"), month("04")]);
    bridge.uninstall();
  });
});
