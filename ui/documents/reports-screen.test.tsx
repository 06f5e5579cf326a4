import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../testing/fake-bridge";
import { installFakeCloud } from "../testing/fake-cloud-fetch";
import { ReportsScreen } from "./reports-screen";

const letterDraft = { letterType: "appeal", sections: { re_line: "Re: appeal" }, denialReason: "x" };

const visit = {
  id: "v1",
  patient_id: "p1",
  date: "2026-03-04",
  chief_complaint: "Neck pain",
  symptoms: JSON.stringify(["headache"]),
  tongue: JSON.stringify({ color: "红", zones: {}, has_photo: false }),
  pulse: "not json",
  diagnosis: JSON.stringify({
    patterns: [{ pattern_name_cn: "肝郁气滞", pattern_name_en: "Liver Qi Stagnation", explanation: "", confidence: 0.875, framework: "Zang-Fu" }],
    herbal_treatment: [],
    safety_warnings: [],
  }),
  pain_scale_pre: 6,
  pain_scale_post: null,
  treatment_start: "09:00",
  treatment_end: null,
  icd10_codes: JSON.stringify([{ code: "M54.2", description: "Cervicalgia" }, { code: "F41.1", description: "Anxiety" }]),
  cpt_codes: JSON.stringify([{ code: "97811", description: "Acupuncture", units: 3, fee: 50 }]),
  insurer_id: null,
  insurance_plan_id: "plan-1",
  report_draft: JSON.stringify({ letter_draft_appeal: letterDraft }),
  report_draft_en: null,
};

const plan = {
  id: "plan-1",
  name: "Navigate HMO",
  insurer_id: "uhc",
  insurer_name: "UnitedHealthcare",
  coverage_rules: { time_documentation: true, covered_icd10_prefixes: ["M54"] },
};

function open(type: string) {
  const bridge = installFakeBridge({
    get_visit: () => visit,
    get_clinic_profile: () => ({ clinic_name: "Harmony", npi_number: "1234567893" }),
    get_patient: () => ({ id: "p1", name: "张伟", dob: "1980-05-01", gender: "male", insurance_policy: null }),
    list_visits: () => [visit],
    update_visit_billing: () => true,
  });
  const cloud = installFakeCloud({
    "GET /insurers/plans/plan-1": () => plan,
    "POST /translation/report": () => ({ english: { soapS: "Chief complaint: neck pain.", soapA: "Liver Qi Stagnation." } }),
  });
  render(
    <MemoryRouter initialEntries={[`/reports?visitId=v1&type=${type}`]}>
      <ReportsScreen />
    </MemoryRouter>,
  );
  return { bridge, cloud };
}

describe("reports screen", { timeout: 20_000 }, () => {
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    delete window.webkit;
  });

  it("checks the superbill against the plan as codes and times change, and a draft save keeps the letter draft", async () => {
    const { bridge } = open("superbill");
    await screen.findByText(/Attention Required \(2\)/);
    expect(screen.getByText(/Treatment start\/end times are required/)).toBeTruthy();
    expect(screen.getByText(/ICD-10 codes may not be covered — F41.1/)).toBeTruthy();
    expect(screen.getAllByText("$150.00").length).toBeGreaterThan(0);

    fireEvent.click(screen.getAllByRole("button", { name: "Remove" })[0]);
    fireEvent.click(screen.getAllByRole("button", { name: "Remove" })[0]);
    await screen.findByText(/No ICD-10 diagnosis codes — required for insurance claims/);

    fireEvent.click(screen.getByText("Save Draft"));
    await screen.findByText("Settings saved");
    const update = bridge.calls.find((call) => call.cmd === "update_visit_billing")!.args.data as Record<string, unknown>;
    expect(update).not.toHaveProperty("treatment_end");
    expect(update).not.toHaveProperty("report_draft_en");
    expect(JSON.parse(update.icd10_codes as string)).toEqual([]);
    expect(JSON.parse(update.report_draft as string)).toEqual({
      letter_draft_appeal: letterDraft,
      soapS: "Neck pain\nSymptoms: headache\nPain: 6/10",
      soapO: "Tongue: color: 红",
      soapA: "Liver Qi Stagnation (肝郁气滞) — Zang-Fu, 88%",
      soapP: "",
    });
  });

  it("refines a SOAP note, stores only the English draft and then edits the English texts", async () => {
    const { bridge, cloud } = open("soap");
    fireEvent.click(await screen.findByText("AI Refine for Insurance (0.5 cr)"));
    await screen.findByText("Refined · 0.5 credits");
    expect(cloud.requests.find((r) => r.path === "/translation/report")!.body).toEqual({
      report_type: "soap",
      payload: { soapS: "Neck pain\nSymptoms: headache\nPain: 6/10", soapO: "Tongue: color: 红", soapA: "Liver Qi Stagnation (肝郁气滞) — Zang-Fu, 88%", soapP: "" },
    });
    await waitFor(() => expect(bridge.calls.some((call) => call.cmd === "update_visit_billing")).toBe(true));
    const stored = bridge.calls.find((call) => call.cmd === "update_visit_billing")!.args.data as Record<string, string>;
    expect(Object.keys(stored)).toEqual(["report_draft_en"]);
    expect(JSON.parse(stored.report_draft_en)).toMatchObject({ soapS: "Chief complaint: neck pain.", soapO: "", soapA: "Liver Qi Stagnation.", soapP: "" });
    expect(screen.getByText("Subjective (S) — English")).toBeTruthy();
    expect(screen.getByText("Re-refine (0.5 cr)")).toBeTruthy();
  });
});
