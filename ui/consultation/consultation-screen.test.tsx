import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";

import { AI_DEADLINE_MS } from "../cloud/api-client";
import type { Patient, Visit } from "../host/records";
import { DIAGNOSIS_EVENT, type DiagnosisEventDetail } from "../shell/diagnosis-state";
import { type FakeBridge, installFakeBridge } from "../testing/fake-bridge";
import { type FakeCloud, failure, installFakeCloud } from "../testing/fake-cloud-fetch";
import { ConsultationScreen } from "./consultation-screen";

const patient = { id: "p1", name: "Li Wei", gender: "female", dob: "1990-06-15", allergies: "Licorice", constitution: "气虚" } as Patient;
const diagnosis = { patterns: [{ pattern_name_cn: "脾气虚", explanation: "", confidence: 0.8, framework: "Zang-Fu" }], herbal_treatment: [], safety_warnings: [] };

const priorVisit = {
  id: "v0",
  patient_id: "p1",
  date: "2025-02-01",
  time: "14:30",
  duration_min: 45,
  chief_complaint: "Neck pain",
  symptoms: '["stiffness"]',
  tongue: "{broken",
  pulse: '{"rate":"80","quality":"数"}',
  diagnosis: JSON.stringify({ patterns: [{ pattern_name_cn: "肝郁气滞", pattern_name_en: "Liver Qi Stagnation", explanation: "x", explanation_en: "Stagnant qi" }] }),
} as Visit;

let bridge: FakeBridge;
let cloud: FakeCloud;
let events: DiagnosisEventDetail[];
const record = (event: Event) => events.push((event as CustomEvent<DiagnosisEventDetail>).detail);

function host(overrides: Partial<Parameters<typeof installFakeBridge>[0]> = {}) {
  bridge = installFakeBridge({
    get_patient: () => patient,
    list_visits: () => [],
    create_visit: (args) => ({ id: "v1", ...(args.data as object) }),
    save_diagnosis_to_visit: () => true,
    ...overrides,
  });
}

function open(path: string) {
  render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/patients/:patientId/visits/new" element={<ConsultationScreen />} />
        <Route path="/consultation" element={<ConsultationScreen />} />
      </Routes>
    </MemoryRouter>,
  );
}

const commands = () => bridge.calls.map((call) => call.cmd);
const lastEvent = () => events[events.length - 1];

async function fillAndSubmit() {
  fireEvent.change(screen.getByLabelText("Complaint"), { target: { value: "Fatigue" } });
  fireEvent.click(screen.getByText("⑤ History"));
  fireEvent.click(screen.getByText("Submit · Analyze"));
}

describe("consultation screen", () => {
  beforeEach(() => {
    events = [];
    window.addEventListener(DIAGNOSIS_EVENT, record);
    cloud = installFakeCloud({ "GET /insurers/": () => [], "POST /diagnosis/": () => diagnosis });
  });
  afterEach(() => {
    cleanup();
    window.removeEventListener(DIAGNOSIS_EVENT, record);
    vi.unstubAllGlobals();
    delete window.webkit;
  });

  it("diagnoses first, then creates the visit, then stores the whole response on it", async () => {
    host();
    open("/patients/p1/visits/new");
    await screen.findByTestId("patient-banner");
    expect(screen.getByText("Allergy: Licorice")).toBeTruthy();
    await fillAndSubmit();
    await waitFor(() => expect(lastEvent()).toMatchObject({ saved: true, visitId: "v1" }));
    expect(commands()).toEqual(["get_patient", "list_visits", "create_visit", "save_diagnosis_to_visit"]);
    const sent = cloud.requests.find((request) => request.path === "/diagnosis/")!.body as Record<string, unknown>;
    expect(sent).toMatchObject({ chief_complaint: "Fatigue", allergies: ["Licorice"], gender: "female", is_pregnant: false });
    const created = bridge.calls[2].args.data as Record<string, unknown>;
    expect(created).toMatchObject({ patient_id: "p1", chief_complaint: "Fatigue", time: "09:00", duration_min: 60 });
    expect(JSON.parse(created.tongue as string).moisture).toBe("适中");
    expect(bridge.calls[3].args).toEqual({ visitId: "v1", diagnosisJson: JSON.stringify(diagnosis) });
    expect(lastEvent()).toMatchObject({ result: diagnosis, patient, visitTime: "09:00", visitDurationMin: 60 });
  });

  it.each([
    [402, "Insufficient credits. Please upgrade."],
    [502, "AI analysis failed (no charge). Please try again."],
    [422, "Field 'chief_complaint' is required"],
  ])("a %i creates no visit and says so", async (status, text) => {
    host();
    cloud = installFakeCloud({ "GET /insurers/": () => [], "POST /diagnosis/": () => failure(status, "Field 'chief_complaint' is required") });
    open("/patients/p1/visits/new");
    await screen.findByTestId("patient-banner");
    await fillAndSubmit();
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(commands()).not.toContain("create_visit");
    expect(lastEvent().result).toBeNull();
  });

  it("keeps every field when the cloud cannot be reached", async () => {
    host();
    cloud = installFakeCloud({ "GET /insurers/": () => [] });
    vi.stubGlobal("fetch", async () => {
      throw new TypeError("Load failed");
    });
    open("/patients/p1/visits/new");
    await screen.findByTestId("patient-banner");
    await fillAndSubmit();
    expect((await screen.findByRole("alert")).textContent).toBe("Cannot reach the Velmora service. Check the internet connection.");
    expect(commands()).not.toContain("create_visit");
    fireEvent.click(screen.getByText("① Complaint"));
    expect(screen.getByLabelText("Complaint")).toHaveProperty("value", "Fatigue");
  });

  it("gives up on a diagnosis the service never answers after its deadline, keeping the form and creating no visit", async () => {
    host();
    open("/patients/p1/visits/new");
    await screen.findByTestId("patient-banner");
    vi.useFakeTimers();
    onTestFinished(() => void vi.useRealTimers());
    cloud = installFakeCloud({ "GET /insurers/": () => [], "POST /diagnosis/": () => new Promise(() => {}) });
    await fillAndSubmit();
    await act(() => vi.advanceTimersByTimeAsync(AI_DEADLINE_MS - 1));
    expect(screen.queryByRole("alert")).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.getByRole("alert").textContent).toBe("The Velmora service did not answer in time. Nothing was lost; try again.");
    expect(commands()).not.toContain("create_visit");
    expect(screen.getByText("Submit · Analyze")).toHaveProperty("disabled", false);
    fireEvent.click(screen.getByText("① Complaint"));
    expect(screen.getByLabelText("Complaint")).toHaveProperty("value", "Fatigue");
  });

  it("shows the result unsaved, with no visit to plan on, when the host fails after the diagnosis", async () => {
    host({
      save_diagnosis_to_visit: () => {
        throw "database is locked";
      },
    });
    open("/patients/p1/visits/new");
    await screen.findByTestId("patient-banner");
    await fillAndSubmit();
    expect((await screen.findByRole("alert")).textContent).toBe("Diagnosis failed");
    // The panel hears of the result from an effect, which may run after the alert is drawn.
    await waitFor(() => expect(lastEvent()).toMatchObject({ result: diagnosis, saved: false, visitId: null }));
  });

  it("without a patient diagnoses and stores nothing", async () => {
    host();
    open("/consultation");
    await fillAndSubmit();
    await waitFor(() => expect(lastEvent().result).toEqual(diagnosis));
    expect(commands()).toEqual([]);
    expect(screen.queryByTestId("patient-banner")).toBeNull();
    expect(lastEvent()).toMatchObject({ patient: null, saved: false, visitId: null });
  });

  it("pre-fills from the latest visit, skipping a column that does not parse", async () => {
    host({ list_visits: () => [priorVisit] });
    open("/consultation?patient_id=p1");
    expect((await screen.findByTestId("prefill-notice")).textContent).toContain("Prefilled from visit on 2025-02-01");
    await waitFor(() => expect(screen.getByLabelText("Complaint")).toHaveProperty("value", "Neck pain"));
    fireEvent.click(screen.getByText("View prior diagnosis"));
    expect(screen.getByText("Liver Qi Stagnation: Stagnant qi")).toBeTruthy();
    fireEvent.click(screen.getByText("⑤ History"));
    fireEvent.click(screen.getByText("Submit · Analyze"));
    await waitFor(() => expect(commands()).toContain("create_visit"));
    const created = bridge.calls.find((call) => call.cmd === "create_visit")!.args.data as Record<string, unknown>;
    expect(created).toMatchObject({ time: "14:30", duration_min: 45, symptoms: '["stiffness"]' });
    expect(JSON.parse(created.pulse as string)).toMatchObject({ rate: "80", quality: "数" });
    expect(JSON.parse(created.tongue as string).color).toBe("");
  });

  it("holds Next on step 1 until there is a complaint", async () => {
    host();
    open("/consultation");
    expect(screen.getByText("Next →")).toHaveProperty("disabled", true);
    fireEvent.change(screen.getByLabelText("Complaint"), { target: { value: "   " } });
    expect(screen.getByText("Next →")).toHaveProperty("disabled", true);
    fireEvent.change(screen.getByLabelText("Complaint"), { target: { value: "Headache" } });
    fireEvent.click(screen.getByText("Next →"));
    expect(screen.getByTestId("intake-summary").textContent).toBe("Complaint: Headache");
  });

  it("refuses a tongue photo that is not a picture and previews one that is", async () => {
    host();
    const created: string[] = [];
    const revoked: string[] = [];
    // The test DOM has no object addresses; these count them.
    const { createObjectURL, revokeObjectURL } = URL;
    URL.createObjectURL = () => (created.push(`blob:${created.length}`), `blob:${created.length - 1}`);
    URL.revokeObjectURL = (url: string) => void revoked.push(url);
    onTestFinished(() => void Object.assign(URL, { createObjectURL, revokeObjectURL }));
    open("/consultation");
    fireEvent.click(screen.getByText("③ Tongue"));
    const input = document.querySelector("input[name=tongue_photo]") as HTMLInputElement;
    const text = new File(["just words"], "notes.png", { type: "image/png" });
    await act(async () => fireEvent.change(input, { target: { files: [text] } }));
    expect(await screen.findByText(/"notes.png" is not a picture/)).toBeTruthy();
    expect(created).toEqual([]);
    const png = new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0])], "tongue.png", { type: "image/png" });
    await act(async () => fireEvent.change(input, { target: { files: [png] } }));
    expect(await screen.findByText("Photo attached: tongue.png")).toBeTruthy();
    fireEvent.click(screen.getByText("Remove"));
    expect(revoked).toEqual(["blob:0"]);
  });
});
