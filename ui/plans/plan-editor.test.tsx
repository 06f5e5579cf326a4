import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { localisation } from "../i18n/i18n";
import { PlanEditor } from "./plan-editor";
import type { PlanAcupoints, PlanFormula } from "./plan-drafts";
import { PlanSetupForm } from "./plan-setup";
import type { PlanSetup } from "./plan-schedule";

const zusanli: PlanAcupoints = {
  points: [{ name: "Zusanli (足三里)", code: "ST36", laterality: "bilateral", technique: "needle", retention_min: 20 }],
};
const formula: PlanFormula = { name: "Xiao Yao San (逍遥散)", rationale: "Soothes the liver", herbs: [{ herb: "柴胡", dose: "10g" }] };

/** The editor under a holder that keeps the drafts, as its callers do; the last drafts are reported. */
function Holder(props: { formula: PlanFormula | null; acupoints: PlanAcupoints | null; onDetail?: (kind: string, name: string) => void }) {
  const [drafts, setDrafts] = useState({ formula: props.formula, acupoints: props.acupoints });
  latest = drafts;
  return (
    <PlanEditor
      formula={drafts.formula}
      acupoints={drafts.acupoints}
      onFormulaChange={(next) => setDrafts((held) => ({ ...held, formula: next }))}
      onAcupointsChange={(next) => setDrafts((held) => ({ ...held, acupoints: next }))}
      onDetail={props.onDetail}
    />
  );
}
let latest: { formula: PlanFormula | null; acupoints: PlanAcupoints | null };

describe("plan editor", () => {
  afterEach(() => {
    cleanup();
    act(() => localisation().setLocale("en"));
  });

  it("asks for a point's, formula's and herb's details by kind and the name as shown", () => {
    const onDetail = vi.fn();
    render(<Holder formula={formula} acupoints={zusanli} onDetail={onDetail} />);
    fireEvent.click(within(screen.getByTestId("plan-point")).getByTitle("View details"));
    fireEvent.click(screen.getByTitle("View formula details"));
    fireEvent.click(within(screen.getByTestId("plan-herb")).getByTitle("View details"));
    expect(onDetail.mock.calls).toEqual([
      ["acupoint", "Zusanli (足三里)"],
      ["formula", "Xiao Yao San (逍遥散)"],
      ["herb", "柴胡"],
    ]);
  });

  it("offers no details for an empty name, nor without a detail action", () => {
    const { unmount } = render(<Holder formula={null} acupoints={{ points: [{ name: "", laterality: "left" }] }} onDetail={vi.fn()} />);
    expect(screen.queryByTitle("View details")).toBeNull();
    unmount();
    render(<Holder formula={formula} acupoints={zusanli} />);
    expect(screen.queryByTitle("View details")).toBeNull();
  });

  it("edits points: laterality, technique, cleared retention, added and removed points", () => {
    render(<Holder formula={null} acupoints={zusanli} />);
    const point = screen.getByTestId("plan-point");
    fireEvent.click(within(point).getByText("L"));
    fireEvent.change(within(point).getByLabelText("Technique"), { target: { value: "moxa" } });
    fireEvent.change(within(point).getByLabelText("Retain"), { target: { value: "" } });
    expect(latest.acupoints?.points[0]).toEqual({ name: "Zusanli (足三里)", code: "ST36", laterality: "left", technique: "moxa" });
    fireEvent.click(screen.getByText("+ Add point"));
    expect(latest.acupoints?.points[1]).toEqual({ name: "", laterality: "bilateral", technique: "needle", retention_min: 20 });
    fireEvent.click(screen.getAllByTitle("Delete")[0]);
    fireEvent.click(screen.getAllByTitle("Delete")[0]);
    expect(latest.acupoints).toEqual({ points: [] });
    expect(screen.getByText("No points added yet")).toBeTruthy();
  });

  it("opens the herbal card with a formula, removes it, and adds an empty one", () => {
    render(<Holder formula={formula} acupoints={null} />);
    expect(screen.getByText("Rationale: Soothes the liver")).toBeTruthy();
    fireEvent.click(screen.getByText("Remove formula"));
    expect(latest.formula).toBeNull();
    expect(screen.queryByPlaceholderText("Formula name")).toBeNull();
    fireEvent.click(screen.getByText("+ Add formula"));
    expect(latest.formula).toEqual({ herbs: [] });
    fireEvent.click(screen.getByText("+ Add herb"));
    fireEvent.change(screen.getByLabelText("Role in the formula"), { target: { value: "君" } });
    expect(latest.formula).toEqual({ herbs: [{ herb: "", dose: "", role: "君" }] });
  });

  it("labels choices in Chinese", () => {
    act(() => localisation().setLocale("zh"));
    render(<Holder formula={formula} acupoints={zusanli} />);
    expect(screen.getByRole("button", { name: "双" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByPlaceholderText("君")).toBeTruthy();
  });
});

describe("plan set-up", () => {
  function SetupHolder({ hasFormula }: { hasFormula: boolean }) {
    const [setup, setSetup] = useState<PlanSetup>({ startedOn: "2025-03-03", weeks: 4, acupunctureCadence: 2, herbCadenceDays: 7 });
    return <PlanSetupForm value={setup} onChange={setSetup} hasFormula={hasFormula} />;
  }
  afterEach(cleanup);

  it("counts and lists the dates as the choices change", () => {
    render(<SetupHolder hasFormula />);
    const summary = screen.getByTestId("plan-summary");
    expect(summary.textContent).toContain("Acupuncture sessions8");
    expect(summary.textContent).toContain("Herb refills4");
    expect(summary.textContent).toContain("End date2025-03-31");
    fireEvent.click(screen.getByText("3/wk"));
    fireEvent.click(screen.getByText("Monthly"));
    fireEvent.click(screen.getByText("Preview dates"));
    expect(screen.getByTestId("preview-acupuncture").children).toHaveLength(12);
    expect(screen.getByTestId("preview-herbs").textContent).toBe("2025-03-03");
    expect(screen.getByText("Acupoints")).toBeTruthy();
  });

  it("hides the refill choice and count without herbs", () => {
    render(<SetupHolder hasFormula={false} />);
    expect(screen.queryByText("Herb refill frequency")).toBeNull();
    expect(screen.getByTestId("plan-summary").textContent).not.toContain("Herb refills");
  });
});
