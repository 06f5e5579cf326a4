import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import type { Patient, Visit } from "../host/records";
import { localisation } from "../i18n/i18n";
import { type FakeBridge, installFakeBridge } from "../testing/fake-bridge";
import { testVisit } from "../testing/records";
import { VisitDetailScreen } from "./visit-detail-screen";
import { VisitHistoryScreen } from "./visit-history-screen";

const patient = { id: "p1", name: "Li Wei", gender: "female" } as Patient;

const visit = (id: string, fields: Partial<Visit> = {}): Visit => testVisit({ id, ...fields });

const diagnosis = JSON.stringify({
  patterns: [
    {
      pattern_name_cn: "肝郁气滞",
      pattern_name_en: "Liver qi stagnation",
      explanation: "情志不畅",
      explanation_en: "Emotional strain",
      confidence: 0.82,
      framework: "脏腑辨证",
    },
  ],
  herbal_treatment: [
    {
      formula_name_cn: "逍遥散",
      formula_name_en: "Xiaoyao San",
      rationale: "疏肝",
      composition: [{ herb: "柴胡", herb_en: "Bupleurum", dosage: "10g" }],
      modifications: "加郁金",
    },
  ],
  acupuncture_treatment: [{ point_code: "ST36", point_name_cn: "足三里", point_name_en: "Zusanli", indication: "健脾" }],
  safety_warnings: [{ severity: "high", message: "孕妇慎用", message_en: "Caution in pregnancy", herbs_involved: [] }],
});

const full = visit("v2", {
  date: "2025-03-10",
  time: null,
  created_at: "2025-03-10T14:00:00+00:00",
  chief_complaint: "Lower back pain",
  symptoms: JSON.stringify(["insomnia", "fatigue"]),
  tongue: JSON.stringify({ color: "红", coating: "", shape: "", moisture: "适中", zones: {}, has_photo: false }),
  pulse: JSON.stringify({ rate: "72", quality: "弦,细", positions: {} }),
  diagnosis,
  pain_scale_pre: 7,
  pain_scale_post: 0,
  icd10_codes: JSON.stringify([{ code: "M54.5", description: "Low back pain" }]),
  cpt_codes: JSON.stringify([{ code: "97810", description: "Acupuncture", units: 1, fee: 80 }]),
});
const bare = visit("v1", { chief_complaint: "Headache", icd10_codes: JSON.stringify([{ code: "R51", description: "Headache" }]) });
const noCpt = visit("v3", { diagnosis, icd10_codes: full.icd10_codes, cpt_codes: "[]" });

let bridge: FakeBridge;
let visits: Visit[];

beforeEach(() => {
  act(() => localisation().setLocale("en"));
  visits = [full, bare, noCpt];
  bridge = installFakeBridge({
    get_patient: ({ id }) => (id === "p1" ? patient : null),
    list_visit_summaries: () => visits,
    get_visit: ({ id }) => visits.find((v) => v.id === id) ?? null,
  });
});

afterEach(() => {
  cleanup();
  bridge.uninstall();
});

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname + location.search}</output>;
}

function show(path: string) {
  render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/patients/:patientId/visits" element={<VisitHistoryScreen />} />
        <Route path="/patients/:patientId/visits/:visitId" element={<VisitDetailScreen />} />
        <Route path="*" element={null} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

describe("visit history", () => {
  it("lists every visit and shows the newest until another is chosen", async () => {
    show("/patients/p1/visits");
    await screen.findByText("Visit History (3)");
    const entries = Array.from(document.querySelectorAll<HTMLElement>(".visit-entry"));
    expect(entries).toHaveLength(3);
    // Without a time, the local time of creation.
    const created = new Date(full.created_at);
    const hhmm = `${String(created.getHours()).padStart(2, "0")}:${String(created.getMinutes()).padStart(2, "0")}`;
    expect(entries[0].textContent).toContain(`2025-03-10 ${hhmm}`);
    expect(within(entries[0]).getByText("Liver qi stagnation")).toBeTruthy();
    expect(await screen.findByText("Lower back pain", { selector: ".visit-report__text" })).toBeTruthy();
    // The list comes from the summaries; only the visit shown is read whole.
    expect(bridge.calls.filter((c) => c.cmd === "get_visit").map((c) => c.args)).toEqual([{ id: "v2" }]);

    fireEvent.click(entries[1]);
    await screen.findByText("Headache", { selector: ".visit-report__text" });
    expect(screen.queryByText("Generate Superbill")).toBeNull();
    expect(screen.getByText("Billing Codes")).toBeTruthy();
  });

  it("shows an empty list when the reads fail", async () => {
    bridge.uninstall();
    bridge = installFakeBridge({});
    show("/patients/p1/visits");
    await screen.findByText("Visit History (0)");
    expect(screen.getByText("Select a visit from the list to view details")).toBeTruthy();
  });
});

describe("visit report", () => {
  it("reads the intake, the diagnosis and the billing in English", async () => {
    show("/patients/p1/visits/v2");
    expect((await screen.findByTestId("tongue-line")).textContent).toBe("Color: Red · Moisture: Normal");
    expect(screen.getByTestId("pulse-line").textContent).toBe("Rate: 72 · Quality: Wiry, Thin");
    expect(screen.getByText("insomnia")).toBeTruthy();
    expect(screen.getByText("82%")).toBeTruthy();
    expect(screen.getByText("肝郁气滞 · 脏腑辨证")).toBeTruthy();
    expect(screen.getByText("Emotional strain")).toBeTruthy();
    expect(screen.getByText("Xiaoyao San (逍遥散)")).toBeTruthy();
    expect(screen.getByText("Bupleurum (柴胡) 10g")).toBeTruthy();
    expect(screen.getByText("Modifications: 加郁金")).toBeTruthy();
    expect(screen.getByText("Zusanli (ST36)").getAttribute("title")).toBe("健脾");
    expect(screen.getByText("high").className).toContain("chip--danger");
    expect(screen.getByText("7/10")).toBeTruthy();
    expect(screen.getByText("0/10")).toBeTruthy();
    expect(screen.getByText("M54.5 — Low back pain")).toBeTruthy();
    expect(screen.getByText("97810 ×1 ($80)")).toBeTruthy();
  });

  it("keeps stored values in Chinese", async () => {
    act(() => localisation().setLocale("zh"));
    show("/patients/p1/visits/v2");
    expect((await screen.findByTestId("tongue-line")).textContent).toBe("舌色: 红 · 润燥: 适中");
    expect(screen.getByTestId("pulse-line").textContent).toBe("脉率: 72 · 脉质: 弦,细");
    expect(screen.getByText("逍遥散")).toBeTruthy();
  });

  it("opens the paperwork with the visit's keys, and the claim only with both kinds of code", async () => {
    show("/patients/p1/visits/v2");
    fireEvent.click(await screen.findByText("Export 837P Claim File"));
    expect(screen.getByTestId("where").textContent).toBe("/claim?visitId=v2&patientId=p1");
    cleanup();

    show("/patients/p1/visits/v3");
    await screen.findByText("Generate Superbill");
    expect(screen.queryByText("Export 837P Claim File")).toBeNull();
    fireEvent.click(screen.getByText("Appeal Letter"));
    expect(screen.getByTestId("where").textContent).toBe("/letters?visitId=v3&patientId=p1&type=appeal");
  });

  it("starts a follow-up for the route's patient", async () => {
    show("/patients/p1/visits/v1");
    fireEvent.click(await screen.findByText("Start follow-up"));
    expect(screen.getByTestId("where").textContent).toBe("/patients/p1/visits/new");
  });

  it("says so when the visit does not exist", async () => {
    show("/patients/p1/visits/nope");
    await screen.findByText("Visit not found");
  });
});
