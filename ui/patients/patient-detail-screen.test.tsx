import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { invokeCommand } from "../host/bridge";
import type { Patient, PlanSession, TreatmentPlan, Visit } from "../host/records";
import { conflictFailure } from "../testing/conflict-report";
import { type FakeBridge, installFakeBridge } from "../testing/fake-bridge";
import { type FakeCloud, failure, installFakeCloud } from "../testing/fake-cloud-fetch";
import { PatientDetailScreen } from "./patient-detail-screen";

let bridge: FakeBridge;
let cloud: FakeCloud;
let stored: Record<string, Partial<Patient>>;
let visits: Partial<Visit>[];
let plan: TreatmentPlan | null;
let sessions: PlanSession[];
let refusing: Set<string>;
// A command's next call refused as saved meanwhile at another seat, with this report.
let refusedOnce: Record<string, string>;
/** The patient's insurance plan in the directory; none answers 404. */
let insurancePlan: object | null;

const session = (id: string, date: string, kind: string, time: string | null, done = false): PlanSession => ({
  id,
  plan_id: "plan1",
  patient_id: "p-1",
  kind,
  scheduled_date: date,
  scheduled_time: time,
  duration_min: kind === "acupuncture" ? 60 : null,
  completed_at: done ? "2025-03-01T10:00:00+00:00" : null,
  notes: null,
});

const diagnosis = (pattern: string) =>
  JSON.stringify({ patterns: [{ pattern_name_cn: pattern, pattern_name_en: `${pattern} (en)` }], herbal_treatment: [] });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2025, 2, 10, 12, 0));
  refusing = new Set();
  refusedOnce = {};
  insurancePlan = null;
  stored = {
    "p-1": {
      id: "p-1",
      name: "Lan Wei",
      first_name: "Lan",
      last_name: "Wei",
      gender: "female",
      dob: "1980-03-15",
      allergies: "Penicillin",
      insurance_policy: "POL-9",
      insurance_group: "GRP-2",
      insurance_id: "ins-1",
      insurance_plan_id: "plan-b",
    },
  };
  visits = [
    { id: "v2", patient_id: "p-1", date: "2025-03-08", time: "10:30", chief_complaint: "Back pain", diagnosis: diagnosis("肾虚"), created_at: "2025-03-08T10:30:00+00:00" },
    { id: "v1", patient_id: "p-1", date: "2025-03-01", time: "09:00", chief_complaint: "Headache", diagnosis: diagnosis("肾虚"), created_at: "2025-03-01T09:00:00+00:00" },
  ];
  plan = {
    id: "plan1",
    patient_id: "p-1",
    created_visit_id: "v1",
    started_on: "2025-03-03",
    ends_on: "2025-03-31",
    status: "active",
    formula_json: JSON.stringify({ name: "Liuwei Dihuang", herbs: [{ herb: "熟地黄", dose: "24g" }] }),
    acupoints_json: JSON.stringify({ points: [{ name: "Zusanli (足三里)", code: "ST36" }] }),
    acupuncture_cadence: 2,
    herb_cadence_days: 7,
    notes: null,
    created_at: "2025-03-01T09:00:00+00:00",
  };
  sessions = [
    session("s1", "2025-03-03", "herb_refill", null, true),
    session("s2", "2025-03-03", "acupuncture", "09:00", true),
    session("s3", "2025-03-06", "acupuncture", "09:00", true),
    session("s4", "2025-03-10", "acupuncture", "14:00", true),
    session("s5", "2025-03-10", "herb_refill", null),
    session("s6", "2025-03-13", "acupuncture", "14:00"),
  ];
  const refusable = (name: string, answer: (args: Record<string, unknown>) => unknown) => (args: Record<string, unknown>) => {
    if (refusing.has(name)) throw new Error(`${name}: refused`);
    const report = refusedOnce[name];
    delete refusedOnce[name];
    if (report) throw report;
    return answer(args);
  };
  bridge = installFakeBridge({
    get_patient: ({ id }) => stored[id as string] ?? null,
    list_visit_summaries: () => visits,
    get_active_plan: () => plan,
    list_plan_sessions: refusable("list_plan_sessions", () => sessions),
    update_patient: refusable("update_patient", ({ id, data }) => {
      stored[id as string] = { ...stored[id as string], ...(data as object) };
      return true;
    }),
    delete_visit: refusable("delete_visit", ({ visitId }) => {
      visits = visits.filter((v) => v.id !== visitId);
      return true;
    }),
    add_plan_session: refusable("add_plan_session", (args) => {
      const added = session(`n${sessions.length}`, String(args.scheduledDate), String(args.kind), (args.scheduledTime as string) ?? null);
      sessions = [...sessions, added];
      return added;
    }),
    reschedule_session: refusable("reschedule_session", ({ sessionId, scheduledTime, durationMin }) => {
      sessions = sessions.map((s) =>
        s.id === sessionId ? { ...s, scheduled_time: scheduledTime as string, duration_min: durationMin as number } : s,
      );
      return true;
    }),
    complete_session: refusable("complete_session", () => true),
    uncomplete_session: refusable("uncomplete_session", () => true),
    delete_session: refusable("delete_session", () => true),
    update_treatment_plan: refusable("update_treatment_plan", () => plan),
    get_patient_coverage_records: ({ patientId }) => ({
      patients: [stored[patientId as string]],
      plan_visits: [],
      visits: [],
      sessions: sessions.filter((s) => s.kind === "acupuncture"),
    }),
  });
  cloud = installFakeCloud({
    "GET /insurers/": () => [{ id: "ins-1", name: "Aetna", region: "US" }],
    "GET /insurers/ins-1/plans": () => [
      { id: "plan-a", name: "Choice", insurer_id: "ins-1", insurer_name: "Aetna" },
      { id: "plan-b", name: "Open Access", plan_type: "PPO", insurer_id: "ins-1", insurer_name: "Aetna" },
    ],
    "GET /insurers/plans/plan-b": () => insurancePlan ?? failure(404, "Plan not found"),
    "GET /acupoints/": () => [{ id: "a1", name_cn: "足三里", name_en: "Zusanli", pinyin: "zu san li", code: "ST36" }],
  });
});

afterEach(() => {
  cleanup();
  cloud.restore();
  bridge.uninstall();
  vi.useRealTimers();
});

const calls = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

const open = (search = "?id=p-1") =>
  render(
    <MemoryRouter initialEntries={[`/patients/detail${search}`]}>
      <Routes>
        <Route path="/patients/detail" element={<PatientDetailScreen />} />
      </Routes>
    </MemoryRouter>,
  );

const day = (date: string) => document.querySelector<HTMLElement>(`[data-date="${date}"]`)!;

describe("PatientDetailScreen", () => {
  it("shows the particulars, the plan's progress and adherence, and the calendar's dots", async () => {
    open();
    expect((await screen.findByTestId("patient-name")).textContent).toBe("Lan Wei");
    expect(screen.getByText("In treatment")).toBeTruthy();
    expect(screen.getByText("44y")).toBeTruthy();
    expect(screen.getByText("POL-9 · GRP-2")).toBeTruthy();
    expect(screen.getByText("Penicillin").className).toContain("allergy");
    expect((await screen.findByTestId("plan-day")).textContent).toBe("Day 8 of 28");
    // Due: s1–s5; done: four of them.
    await waitFor(() => expect(screen.getByText("Adherence: 4/5 done")).toBeTruthy());
    expect(screen.getByTestId("adherence").textContent).toBe("80%");
    expect(screen.getByTestId("adherence").className).toContain("chip--success");
    expect(screen.getByText("2/wk")).toBeTruthy();
    expect(screen.getByText("every 7d")).toBeTruthy();
    expect(screen.getByText("March 2025")).toBeTruthy();
    const dots = within(day("2025-03-10")).getAllByRole("img");
    expect(dots.map((d) => d.getAttribute("title"))).toEqual(["2025-03-10 14:00 · Acu · 60min · done", "2025-03-10 · Herb"]);
    expect(day("2025-03-10").className).toContain("--today");
    expect(day("2025-03-04").className).toContain("--inPlan");
    expect(day("2025-03-31").className).toContain("--plain");
    // History: the pattern seen twice, two visits.
    expect(screen.getByTestId("visit-count").textContent).toBe("2");
    expect(screen.getByText("seen 2×")).toBeTruthy();
  });

  it("asks for everything at once and draws the page once it has all come", async () => {
    open();
    expect((await screen.findByTestId("patient-name")).textContent).toBe("Lan Wei");
    // The first drawing already holds the dots and the adherence: nothing is read after it.
    expect(within(day("2025-03-10")).getAllByRole("img")).toHaveLength(2);
    expect(screen.getByTestId("adherence").textContent).toBe("80%");
    // Beside the page's four reads, the coverage count's one.
    expect(bridge.calls.map((c) => c.cmd).sort()).toEqual([
      "get_active_plan",
      "get_patient",
      "get_patient_coverage_records",
      "list_plan_sessions",
      "list_visit_summaries",
    ]);
  });

  it("draws a patient opened again from the page last read while its fresh read comes, unless anything was written since", async () => {
    open();
    await screen.findByTestId("patient-name");
    cleanup();
    // The host holds the fresh read back: the first drawing is the page read before.
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const before = stored["p-1"];
    stored["p-1"] = held.then(() => ({ ...before, name: "Lan Chen" })) as Partial<Patient>;
    open();
    expect(screen.getByTestId("patient-name").textContent).toBe("Lan Wei");
    expect(screen.getByTestId("visit-count").textContent).toBe("2");
    release();
    await waitFor(() => expect(screen.getByTestId("patient-name").textContent).toBe("Lan Chen"));
    cleanup();

    // Any write since, of whatever record, and the next opening waits for its own read.
    await invokeCommand("delete_visit", { visitId: "v1" });
    open();
    expect(screen.queryByTestId("patient-name")).toBeNull();
    expect(screen.getByText("Loading...")).toBeTruthy();
    expect((await screen.findByTestId("visit-count")).textContent).toBe("1");
  });

  it("shows the rest of the page with the failure when the plan's sessions cannot be read; a later read brings them", async () => {
    refusing.add("list_plan_sessions");
    open();
    expect((await screen.findByTestId("patient-name")).textContent).toBe("Lan Wei");
    expect(screen.getByRole("alert").textContent).toBe("list_plan_sessions: refused");
    expect(screen.getByTestId("visit-count").textContent).toBe("2");
    expect(document.querySelectorAll(".plan-calendar [role=img]")).toHaveLength(0);
    refusing.delete("list_plan_sessions");
    fireEvent.click(day("2025-03-12"));
    const panel = await screen.findByRole("dialog", { name: "Appointments · 2025-03-12" });
    fireEvent.click(within(panel).getByText("Save"));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect(within(day("2025-03-10")).getAllByRole("img")).toHaveLength(2);
  });

  it("says so when there is no such patient", async () => {
    open("?id=nobody");
    expect(await screen.findByText("Patient not found")).toBeTruthy();
    expect(screen.getByText("Back to patient list")).toBeTruthy();
  });

  it("offers the first visit when there is no active plan", async () => {
    plan = null;
    open();
    expect(await screen.findByText("No active plan")).toBeTruthy();
    expect(screen.getByText("Start first visit").getAttribute("href")).toBe("/patients/p-1/visits/new");
    expect(screen.queryByText("Calendar")).toBeNull();
  });

  it("edits the patient through the form; a refused save shows in the page and keeps the form", async () => {
    open();
    fireEvent.click(await screen.findByRole("button", { name: "Edit" }));
    refusing.add("update_patient");
    fireEvent.change(document.querySelector('[name="first_name"]')!, { target: { value: "Lanying" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.getAllByText("update_patient: refused").length).toBeGreaterThan(0));
    expect(document.querySelector('[name="first_name"]')).not.toBeNull();

    refusing.clear();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.getByTestId("patient-name").textContent).toBe("Lanying Wei"));
    expect(document.querySelector('[name="first_name"]')).toBeNull();
    // The whole patient form is drawn twice; slow on a busy machine.
  }, 30_000);

  it("deletes a visit after asking; a refusal keeps the question open", async () => {
    open();
    await screen.findByText("Back pain");
    refusing.add("delete_visit");
    fireEvent.click(screen.getAllByRole("button", { name: "Delete" })[0]);
    const question = await screen.findByRole("alertdialog");
    expect(question.textContent).toContain("Delete this visit? This cannot be undone.");
    fireEvent.click(within(question).getByText("Confirm"));
    await waitFor(() => expect(calls("delete_visit")).toHaveLength(1));
    expect(screen.getByRole("alertdialog")).toBeTruthy();

    refusing.clear();
    fireEvent.click(within(question).getByText("Confirm"));
    await waitFor(() => expect(screen.queryByText("Back pain")).toBeNull());
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.getByText("View All Visits (1) →")).toBeTruthy();
  });

  it("looks a bracketed point name up by its Chinese name", async () => {
    open();
    fireEvent.click(await screen.findByText("Zusanli (足三里) (ST36)"));
    await screen.findByRole("dialog");
    await waitFor(() => expect(cloud.requests.some((r) => r.path === "/acupoints/")).toBe(true));
    expect(cloud.requests.find((r) => r.path === "/acupoints/")?.params.get("q")).toBe("足三里");
  });
});

describe("day panel", () => {
  async function openDay(date: string) {
    open();
    await screen.findByText("March 2025");
    await waitFor(() => expect(within(day("2025-03-10")).getAllByRole("img")).toHaveLength(2));
    fireEvent.click(day(date));
    return screen.findByRole("dialog", { name: `Appointments · ${date}` });
  }

  it("opens an empty day on the add form, and adds a herb pickup without time or length", async () => {
    const panel = await openDay("2025-03-11");
    expect(within(panel).getByTestId("add-form")).toBeTruthy();
    expect(within(panel).queryByText("Cancel")).toBeNull();
    fireEvent.click(within(panel).getByText("Herb pickup"));
    expect(within(panel).queryByLabelText("Time")).toBeNull();
    fireEvent.click(within(panel).getByText("Save"));
    await waitFor(() => expect(within(panel).getByText("— · Pickup")).toBeTruthy());
    expect(calls("add_plan_session")).toEqual([
      { planId: "plan1", patientId: "p-1", kind: "herb_refill", scheduledDate: "2025-03-11" },
    ]);
  });

  it("offers no herb pickup when the plan has no formula", async () => {
    plan = { ...plan!, formula_json: null };
    const panel = await openDay("2025-03-12");
    expect(within(panel).getByText("Acupuncture")).toBeTruthy();
    expect(within(panel).queryByText("Herb pickup")).toBeNull();
  });

  it("moves an acupuncture session on its own date to a new time and length", async () => {
    const panel = await openDay("2025-03-13");
    fireEvent.click(within(panel).getByRole("button", { name: "Edit" }));
    fireEvent.change(within(panel).getByLabelText("Time"), { target: { value: "16:15" } });
    fireEvent.change(within(panel).getByLabelText("Length"), { target: { value: "45" } });
    fireEvent.click(within(panel).getByText("Save"));
    await waitFor(() => expect(within(panel).getByText("16:15 · Acupuncture session")).toBeTruthy());
    expect(calls("reschedule_session")).toEqual([
      {
        sessionId: "s6",
        scheduledDate: "2025-03-13",
        scheduledTime: "16:15",
        durationMin: 45,
        base: { scheduled_date: "2025-03-13", scheduled_time: "14:00", duration_min: 60 },
      },
    ]);
  });

  it("keeps an open edit row when the host refuses", async () => {
    refusing.add("reschedule_session");
    const panel = await openDay("2025-03-13");
    fireEvent.click(within(panel).getByRole("button", { name: "Edit" }));
    fireEvent.click(within(panel).getByText("Save"));
    await waitFor(() => expect(calls("reschedule_session")).toHaveLength(1));
    expect(within(panel).getByLabelText("Time")).toBeTruthy();
  });

  it.each([
    ["Keep mine", "16:15"],
    ["Take theirs", "15:00"],
  ])("asks about a time another seat saved meanwhile; %s saves again over it", async (choice, time) => {
    refusedOnce.reschedule_session = conflictFailure("session", "s6", ["scheduled_time", "14:00", "15:00", "16:15"]);
    const panel = await openDay("2025-03-13");
    fireEvent.click(within(panel).getByRole("button", { name: "Edit" }));
    fireEvent.change(within(panel).getByLabelText("Time"), { target: { value: "16:15" } });
    fireEvent.click(within(panel).getByText("Save"));
    const question = await screen.findByRole("alertdialog", { name: "Changed on another computer" });
    expect(within(question).getByText("15:00")).toBeTruthy();
    // The edit row stays as typed under the question.
    expect((within(panel).getByLabelText("Time") as HTMLInputElement).value).toBe("16:15");
    fireEvent.click(within(question).getByRole("button", { name: choice }));
    await waitFor(() => expect(within(panel).getByText(`${time} · Acupuncture session`)).toBeTruthy());
    expect(calls("reschedule_session")[1]).toEqual({
      sessionId: "s6",
      scheduledDate: "2025-03-13",
      scheduledTime: time,
      durationMin: 60,
      base: { scheduled_date: "2025-03-13", scheduled_time: "15:00", duration_min: 60 },
    });
  });

  it("completes, reopens and deletes sessions, reading the plan's sessions again each time", async () => {
    const panel = await openDay("2025-03-10");
    fireEvent.click(within(panel).getByRole("button", { name: "Undo" }));
    await waitFor(() => expect(calls("uncomplete_session")).toEqual([{ sessionId: "s4" }]));
    fireEvent.click(within(panel).getByRole("button", { name: "Mark done" }));
    await waitFor(() => expect(calls("complete_session")).toEqual([{ sessionId: "s5" }]));
    fireEvent.click(within(panel).getAllByRole("button", { name: "Delete" })[1]);
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByText("Confirm"));
    await waitFor(() => expect(calls("delete_session")).toEqual([{ sessionId: "s5" }]));
    await waitFor(() => expect(calls("list_plan_sessions").length).toBe(4));
  });
});

describe("Modify Plan", () => {
  const stored = { insurance_id: "ins-1", insurance_plan_id: "plan-b" };
  const storedInsurance = { data: stored, base: stored };

  it("stores the schedule, then the insurance, and reads the sessions again", async () => {
    open();
    fireEvent.click(await screen.findByText("Modify Plan"));
    const dialog = await screen.findByRole("dialog", { name: "Modify Treatment Plan" });
    // The stored plan of the stored insurer is chosen once its list has come.
    await waitFor(() => expect(within(dialog).getByDisplayValue("Open Access (PPO)")).toBeTruthy());
    expect((within(dialog).getByLabelText("Time") as HTMLInputElement).value).toBe("14:00");
    fireEvent.change(within(dialog).getByLabelText("Time"), { target: { value: "15:30" } });
    fireEvent.click(within(dialog).getByText("Save"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(calls("update_treatment_plan")).toEqual([
      {
        data: {
          id: "plan1",
          formula_json: plan!.formula_json,
          acupoints_json: plan!.acupoints_json,
          acupuncture_cadence: 2,
          herb_cadence_days: 7,
          session_time: "15:30",
          session_duration_min: 60,
        },
        // The host writes each of these; all are checked against what was loaded.
        base: {
          formula_json: plan!.formula_json,
          acupoints_json: plan!.acupoints_json,
          notes: null,
          acupuncture_cadence: 2,
          herb_cadence_days: 7,
        },
      },
    ]);
    expect(calls("update_patient")).toEqual([{ id: "p-1", ...storedInsurance }]);
  });

  it("takes what only another seat changed without asking, and saves again at once", async () => {
    refusedOnce.update_treatment_plan = conflictFailure("plan", "plan1", ["notes", null, "Walk daily", null]);
    open();
    fireEvent.click(await screen.findByText("Modify Plan"));
    const dialog = await screen.findByRole("dialog", { name: "Modify Treatment Plan" });
    fireEvent.change(within(dialog).getByLabelText("Time"), { target: { value: "15:30" } });
    fireEvent.click(within(dialog).getByText("Save"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(screen.queryByRole("alertdialog")).toBeNull();
    const [refused, saved] = calls("update_treatment_plan");
    expect(refused.data).not.toHaveProperty("notes");
    expect(saved).toEqual({
      data: { ...(refused.data as object), notes: "Walk daily" },
      base: { ...(refused.base as object), notes: "Walk daily" },
    });
  });

  const savedFormula = JSON.stringify({ name: "Liuwei Dihuang", herbs: [{ herb: "熟地黄", dose: "20g" }] });
  it.each([
    ["Keep mine", "30g"],
    ["Take theirs", "20g"],
  ])("asks about a formula both seats changed; %s", async (choice, dose) => {
    open();
    fireEvent.click(await screen.findByText("Modify Plan"));
    const dialog = await screen.findByRole("dialog", { name: "Modify Treatment Plan" });
    fireEvent.change(within(dialog).getByDisplayValue("24g"), { target: { value: "30g" } });
    const mine = JSON.stringify({ name: "Liuwei Dihuang", herbs: [{ herb: "熟地黄", dose: "30g" }] });
    refusedOnce.update_treatment_plan = conflictFailure("plan", "plan1", ["formula_json", plan!.formula_json, savedFormula, mine]);
    fireEvent.click(within(dialog).getByText("Save"));
    const question = await screen.findByRole("alertdialog", { name: "Changed on another computer" });
    expect(question.textContent).toContain("Liuwei Dihuang: 熟地黄 30g");
    expect(question.textContent).toContain("Liuwei Dihuang: 熟地黄 20g");
    expect(within(dialog).getByDisplayValue("30g")).toBeTruthy();
    fireEvent.click(within(question).getByRole("button", { name: choice }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    const saved = calls("update_treatment_plan")[1] as { data: Record<string, string>; base: Record<string, string> };
    expect(JSON.parse(saved.data.formula_json).herbs).toEqual([{ herb: "熟地黄", dose }]);
    expect(saved.base.formula_json).toBe(savedFormula);
    expect(calls("update_patient")).toHaveLength(1);
  });

  it("edits the formula and points in the plan editor and stores them as JSON text", async () => {
    open();
    fireEvent.click(await screen.findByText("Modify Plan"));
    const dialog = await screen.findByRole("dialog", { name: "Modify Treatment Plan" });
    // The editor opens on copies of the stored drafts.
    expect(within(dialog).getByDisplayValue("Liuwei Dihuang")).toBeTruthy();
    fireEvent.change(within(dialog).getByDisplayValue("24g"), { target: { value: "30g" } });
    fireEvent.click(within(dialog).getByText("+ Add herb"));
    fireEvent.change(within(dialog).getAllByLabelText("Herb")[1], { target: { value: "山药" } });
    fireEvent.click(within(dialog).getByText("+ Add point"));
    fireEvent.change(within(dialog).getAllByLabelText("Point name")[1], { target: { value: "Sanyinjiao (三阴交)" } });
    fireEvent.click(within(dialog).getByText("Save"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    const sent = calls("update_treatment_plan")[0].data as Record<string, string>;
    expect(JSON.parse(sent.formula_json)).toEqual({
      name: "Liuwei Dihuang",
      herbs: [
        { herb: "熟地黄", dose: "30g" },
        { herb: "山药", dose: "" },
      ],
    });
    expect(JSON.parse(sent.acupoints_json)).toEqual({
      points: [
        { name: "Zusanli (足三里)", code: "ST36" },
        { name: "Sanyinjiao (三阴交)", laterality: "bilateral", technique: "needle", retention_min: 20 },
      ],
    });
    // The stored plan was not changed by the edits before the save.
    expect(JSON.parse(plan!.formula_json!).herbs).toEqual([{ herb: "熟地黄", dose: "24g" }]);
  });

  it("clears a removed formula, hides the refill choice with it, and looks a point up from the editor", async () => {
    open();
    fireEvent.click(await screen.findByText("Modify Plan"));
    const dialog = await screen.findByRole("dialog", { name: "Modify Treatment Plan" });
    expect(within(dialog).getByText("Herb refill")).toBeTruthy();
    fireEvent.click(within(dialog).getByText("Remove formula"));
    expect(within(dialog).queryByText("Herb refill")).toBeNull();

    fireEvent.click(within(within(dialog).getByTestId("plan-point")).getByTitle("View details"));
    await waitFor(() => expect(cloud.requests.find((r) => r.path === "/acupoints/")?.params.get("q")).toBe("足三里"));
    // The reference card opens over the plan dialog, which keeps its edits.
    expect(screen.getAllByRole("dialog")).toHaveLength(2);

    fireEvent.click(within(dialog).getByText("Save"));
    await waitFor(() => expect(calls("update_treatment_plan")).toHaveLength(1));
    const sent = calls("update_treatment_plan")[0].data as Record<string, unknown>;
    expect(sent).not.toHaveProperty("formula_json");
    expect(sent.acupoints_json).toBe(plan!.acupoints_json);
  });

  it("offline, offers the stored insurer and plan and keeps them when the schedule is saved", async () => {
    cloud.restore();
    const refused = () => Promise.reject(new TypeError("Load failed"));
    cloud = installFakeCloud({ "GET /insurers/": refused, "GET /insurers/ins-1/plans": refused });
    open();
    fireEvent.click(await screen.findByText("Modify Plan"));
    const dialog = await screen.findByRole("dialog", { name: "Modify Treatment Plan" });
    const insurer = (await within(dialog).findByLabelText("Insurance")) as HTMLSelectElement;
    expect(insurer.selectedOptions[0].text).toBe("ins-1");
    await waitFor(() => expect(within(dialog).getByDisplayValue("plan-b")).toBeTruthy());
    fireEvent.change(within(dialog).getByLabelText("Time"), { target: { value: "15:30" } });
    fireEvent.click(within(dialog).getByText("Save"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(calls("update_patient")).toEqual([{ id: "p-1", ...storedInsurance }]);
  });

  it("sends no insurance keys for None, and stays open with a logged failure", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    open();
    fireEvent.click(await screen.findByText("Modify Plan"));
    const dialog = await screen.findByRole("dialog", { name: "Modify Treatment Plan" });
    fireEvent.change(await within(dialog).findByLabelText("Insurance"), { target: { value: "" } });
    refusing.add("update_treatment_plan");
    fireEvent.click(within(dialog).getByText("Save"));
    await waitFor(() => expect(log).toHaveBeenCalledWith("Failed to update plan:", expect.any(Error)));
    expect(screen.getByRole("dialog", { name: "Modify Treatment Plan" })).toBeTruthy();
    expect(calls("update_patient")).toEqual([]);

    refusing.clear();
    fireEvent.click(within(dialog).getByText("Save"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(calls("update_patient")).toEqual([{ id: "p-1", data: {}, base: {} }]);
    log.mockRestore();
  });
});

describe("coverage", () => {
  beforeEach(() => {
    // Three sessions done this year under a plan that covers three: the open ones fall past it.
    sessions = [...sessions, session("s7", "2025-03-17", "acupuncture", "14:00")];
    insurancePlan = {
      id: "plan-b",
      name: "Open Access",
      insurer_id: "ins-1",
      insurer_name: "Aetna",
      session_limits: { max_per_year: 3 },
      referral_rules: { required: true },
    };
  });

  it("marks the sessions past the yearly limit, says so in the day panel, and asks for a referral", async () => {
    open();
    await waitFor(() => expect(document.querySelectorAll(".plan-calendar__dots .plan-dot--past")).toHaveLength(2));
    expect(day("2025-03-13").querySelector(".plan-dot--past")!.getAttribute("title")).toBe("2025-03-13 14:00 · Acu · 60min · Past coverage");
    expect(day("2025-03-10").querySelector(".plan-dot--past")).toBeNull();
    expect(screen.getByTestId("legend-past").textContent).toContain("Past coverage");
    expect(screen.getByTestId("referral-required").textContent).toBe("Referral required");

    fireEvent.click(day("2025-03-13"));
    const panel = await screen.findByRole("dialog", { name: "Appointments · 2025-03-13" });
    expect(within(panel).getByTestId("day-past-coverage").textContent).toBe(" Past coverage · Session 4 of 3 covered this year");
  });

  it("counts in the Modify Plan dialog", async () => {
    open();
    fireEvent.click(await screen.findByText("Modify Plan"));
    const dialog = await screen.findByRole("dialog", { name: "Modify Treatment Plan" });
    await waitFor(() =>
      expect(within(dialog).getByTestId("coverage-line").textContent).toBe(
        "3 of 3 covered sessions used this year; 2 of this plan's sessions fall past coverage, from 2025-03-13",
      ),
    );
  });

  it("shows nothing new for a plan without a limit", async () => {
    insurancePlan = { id: "plan-b", name: "Open Access", insurer_id: "ins-1", insurer_name: "Aetna" };
    open();
    await screen.findByTestId("patient-name");
    await waitFor(() => expect(calls("get_patient_coverage_records")).toHaveLength(1));
    expect(document.querySelector(".plan-dot--past, [data-testid=legend-past], [data-testid=referral-required]")).toBeNull();
  });
});
