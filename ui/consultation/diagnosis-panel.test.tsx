import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, describe, expect, it } from "vitest";

import type { DiagnosisResult } from "../cloud/types";
import type { Patient } from "../host/records";
import { localisation } from "../i18n/i18n";
import { conflictFailure } from "../testing/conflict-report";
import { installFakeBridge } from "../testing/fake-bridge";
import { testVisit } from "../testing/records";
import { DiagnosisPanel, type DiagnosisPanelProps } from "./diagnosis-panel";

const clinicCodes = JSON.stringify([
  { code: "97810", description: "Acupuncture, initial 15 min", units: 1, fee: 80 },
  { code: "97811", description: "Acupuncture, each addl 15 min", units: 3, fee: 50 },
]);

const result: DiagnosisResult = {
  patterns: [
    { pattern_name_cn: "肝郁气滞", pattern_name_en: "Liver Qi Stagnation", explanation: "肝失疏泄", explanation_en: "Stagnant liver qi", confidence: 0.71, framework: "Zang-Fu" },
    { pattern_name_cn: "脾气虚", explanation: "脾失健运", confidence: 0.7, framework: "Zang-Fu" },
  ],
  herbal_treatment: [
    { formula_name_cn: "逍遥散", formula_name_en: "Xiao Yao San", rationale: "疏肝", composition: [{ herb: "柴胡", herb_en: "Bupleurum", dosage: "10g" }] },
  ],
  acupuncture_treatment: [{ point_code: "ST36", point_name_cn: "足三里", point_name_en: "Zusanli", indication: "健脾" }],
  safety_warnings: [
    { severity: "high", message: "过敏冲突", message_en: "Allergy conflict", herbs_involved: ["炙甘草"] },
    { severity: "moderate", message: "高龄", herbs_involved: [] },
  ],
  dietary_advice: "少食生冷",
  dietary_advice_en: "Avoid cold food",
  citations: [1, 2, 3, 4].map((n) => ({ book_title: `书${n}`, section_title: n === 1 ? "篇" : undefined, quote: `句${n}` })),
  insurance_codes: {
    icd10_suggestions: [{ code: "R53.83", description: "Other fatigue", rationale: "fatigue" }],
    cpt_suggestions: [
      { code: "97810", description: "Acupuncture, initial", units: 1 },
      { code: "97811", description: "Acupuncture, additional", units: 3 },
    ],
  },
};

const patient = { id: "p1", name: "Li Wei" } as Patient;

function show(props: Partial<DiagnosisPanelProps> = {}, profile: unknown = { default_cpt_codes: clinicCodes }) {
  const bridge = installFakeBridge({
    get_clinic_profile: () => profile,
    update_visit_billing: () => true,
    create_treatment_plan: (args) => ({ id: "plan1", ...(args.data as object) }),
  });
  const all: DiagnosisPanelProps = { result, patient, visitId: "v1", visitTime: "14:30", visitDurationMin: 45, ...props };
  const view = render(
    <MemoryRouter>
      <DiagnosisPanel {...all} />
    </MemoryRouter>,
  );
  return { bridge, view, all };
}

describe("diagnosis result panel", () => {
  afterEach(() => {
    cleanup();
    act(() => localisation().setLocale("en"));
    delete window.webkit;
  });

  it("colours confidence above 0.7 as success and 0.7 itself as warning", async () => {
    show();
    const chips = await screen.findAllByTestId("confidence");
    expect(chips.map((chip) => [chip.textContent, chip.className])).toEqual([
      ["Confidence: 71%", "cs-chip cs-chip--success"],
      ["Confidence: 70%", "cs-chip cs-chip--warning"],
    ]);
    expect(screen.getByText("Liver Qi Stagnation")).toBeTruthy();
    expect(screen.getByText("肝郁气滞 · Zang-Fu")).toBeTruthy();
    expect(screen.getByText("脾气虚")).toBeTruthy();
  });

  it("confirms the ticked codes on the visit and then shows the confirmed line", async () => {
    const { bridge } = show();
    expect((await screen.findByTestId("billing-total")).textContent).toBe("Total: $230.00");
    fireEvent.click(within(screen.getAllByTestId("cpt-row")[1]).getByRole("checkbox"));
    expect(screen.getByTestId("billing-total").textContent).toBe("Total: $80.00");
    fireEvent.click(screen.getByText("Confirmed ✓"));
    await screen.findByText("✓ Confirmed");
    const call = bridge.calls.find((c) => c.cmd === "update_visit_billing")!;
    expect(call.args).toEqual({
      visitId: "v1",
      data: {
        icd10_codes: '[{"code":"R53.83","description":"Other fatigue","rationale":"fatigue"}]',
        cpt_codes: '[{"code":"97810","description":"Acupuncture, initial","units":1,"fee":80}]',
      },
      base: { icd10_codes: null, cpt_codes: null },
    });
  });

  it.each([
    ["Keep mine", '[{"code":"97810","description":"Acupuncture, initial","units":1,"fee":80}]'],
    ["Take theirs", '[{"code":"97811","description":"Acupuncture, each addl","units":2,"fee":50}]'],
  ])("asks about codes another seat confirmed on the visit meanwhile; %s", async (choice, cpt) => {
    const saved = '[{"code":"97811","description":"Acupuncture, each addl","units":2,"fee":50}]';
    const mine = '[{"code":"97810","description":"Acupuncture, initial","units":1,"fee":80}]';
    const stored = '[{"code":"97810","description":"Acupuncture, initial","units":1,"fee":60}]';
    let refused = false;
    const bridge = installFakeBridge({
      get_clinic_profile: () => ({ default_cpt_codes: clinicCodes }),
      get_visit: () => testVisit({ id: "v1", cpt_codes: stored }),
      update_visit_billing: () => {
        if (refused) return true;
        refused = true;
        throw conflictFailure("visit", "v1", ["cpt_codes", stored, saved, mine]);
      },
    });
    render(
      <MemoryRouter>
        <DiagnosisPanel result={result} patient={patient} visitId="v1" visitTime={null} visitDurationMin={null} />
      </MemoryRouter>,
    );
    fireEvent.click(within((await screen.findAllByTestId("cpt-row"))[1]).getByRole("checkbox"));
    fireEvent.click(screen.getByText("Confirmed ✓"));
    const question = await screen.findByRole("alertdialog", { name: "Changed on another computer" });
    expect(within(question).getByText("97811 ×2")).toBeTruthy();
    fireEvent.click(within(question).getByRole("button", { name: choice }));
    await screen.findByText("✓ Confirmed");
    const calls = bridge.calls.filter((c) => c.cmd === "update_visit_billing").map((c) => c.args);
    expect(calls[0].base).toEqual({ icd10_codes: null, cpt_codes: stored });
    expect(calls[1]).toEqual({
      visitId: "v1",
      data: { icd10_codes: (calls[0].data as Record<string, string>).icd10_codes, cpt_codes: cpt },
      base: { icd10_codes: null, cpt_codes: saved },
    });
  });

  it("prices suggestions at 0 when the clinic profile cannot be read", async () => {
    show({}, "not a profile");
    expect((await screen.findByTestId("billing-total")).textContent).toBe("Total: $0.00");
  });

  it("without a patient shows the billing card but stores nothing, and no plan section", async () => {
    const { bridge } = show({ patient: null, visitId: null });
    fireEvent.click(await screen.findByText("Confirmed ✓"));
    await screen.findByText("✓ Confirmed");
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["get_clinic_profile"]);
    expect(screen.queryByTestId("plan-section")).toBeNull();
  });

  it("shows no billing card for a response without codes", async () => {
    show({ result: { ...result, insurance_codes: undefined } });
    await screen.findByText("Pattern Differentiation");
    expect(screen.queryByText("Billing Codes")).toBeNull();
  });

  it("shows three citations and the rest on request, and warnings by severity", async () => {
    show();
    expect(await screen.findAllByTestId("citation")).toHaveLength(3);
    expect(screen.getByText("《书1》 · 篇")).toBeTruthy();
    fireEvent.click(screen.getByText("Show more (1)"));
    expect(screen.getAllByTestId("citation")).toHaveLength(4);
    fireEvent.click(screen.getByText("Hide"));
    expect(screen.getAllByTestId("citation")).toHaveLength(3);
    const safety = screen.getByTestId("safety");
    expect(within(safety).getByText("high").className).toBe("cs-chip cs-chip--danger");
    expect(within(safety).getByText("moderate").className).toBe("cs-chip cs-chip--warning");
    expect(safety.textContent).toContain("Allergy conflict (炙甘草)");
    expect(screen.getByText("Avoid cold food")).toBeTruthy();
  });

  it("activates the plan drafted from the response at the slot time and length", async () => {
    const { bridge } = show();
    expect((await screen.findAllByPlaceholderText("Point name"))[0]).toHaveProperty("value", "Zusanli (足三里)");
    expect(screen.getByText("Slot 14:30 · 45 min")).toBeTruthy();
    fireEvent.click(screen.getByText("Activate Plan"));
    await screen.findByText("View patient");
    const data = bridge.calls.find((c) => c.cmd === "create_treatment_plan")!.args.data as Record<string, unknown>;
    expect(data).toMatchObject({
      patient_id: "p1",
      created_visit_id: "v1",
      weeks: 4,
      acupuncture_cadence: 2,
      herb_cadence_days: 7,
      visit_time: "14:30",
      visit_duration_min: 45,
    });
    expect(JSON.parse(data.formula_json as string).name).toBe("Xiao Yao San (逍遥散)");
    expect(screen.queryByTestId("plan-section")).toBeNull();
  });

  it("keeps the drafts and shows the host's error when activation fails", async () => {
    installFakeBridge({
      get_clinic_profile: () => null,
      create_treatment_plan: () => {
        throw "FOREIGN KEY constraint failed";
      },
    });
    render(
      <MemoryRouter>
        <DiagnosisPanel result={result} patient={patient} visitId="v1" visitTime={null} visitDurationMin={null} />
      </MemoryRouter>,
    );
    fireEvent.change((await screen.findAllByPlaceholderText("Point name"))[0], { target: { value: "Hegu" } });
    fireEvent.click(screen.getByText("Activate Plan"));
    expect((await screen.findByText("FOREIGN KEY constraint failed")).className).toBe("error-box");
    expect(screen.getAllByPlaceholderText("Point name")[0]).toHaveProperty("value", "Hegu");
    expect(screen.getByText("Activate Plan")).toHaveProperty("disabled", false);
  });

  it("drafts again in the new language, dropping edits and marks", async () => {
    show();
    fireEvent.change((await screen.findAllByPlaceholderText("Point name"))[0], { target: { value: "edited" } });
    act(() => localisation().setLocale("zh"));
    expect((await screen.findAllByPlaceholderText("穴位名称"))[0]).toHaveProperty("value", "足三里");
    expect(screen.getByText("肝郁气滞")).toBeTruthy();
  });
});
