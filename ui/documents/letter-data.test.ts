import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../testing/fake-bridge";
import { failure, installFakeCloud } from "../testing/fake-cloud-fetch";
import { findInsurer, initialLetterFields, letterDraftOf, loadLetterSources, servicesFromActivePlan } from "./letter-data";

const plan = { id: "plan-1", name: "Choice POS", insurer_id: "aetna", insurer_name: "Aetna" };
const insurer = { id: "aetna", name: "Aetna Inc.", plans: [plan] };

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.webkit;
});

describe("findInsurer", () => {
  const cloud = () =>
    installFakeCloud({
      "GET /insurers/plans/plan-1": () => plan,
      "GET /insurers/aetna": () => insurer,
      "GET /insurers/gone": () => failure(404, "Insurer not found"),
    });

  it.each([
    ["the visit's plan names its insurer", { insurance_plan_id: "plan-1", insurer_id: "gone" }, "aetna", { insurerName: "Aetna", plan }],
    ["the visit's insurer gives its first plan", { insurance_plan_id: null, insurer_id: "aetna" }, null, { insurerName: "Aetna Inc.", plan }],
    ["the patient's insurer gives only its name", { insurance_plan_id: null, insurer_id: null }, "aetna", { insurerName: "Aetna Inc.", plan: null }],
    ["a failed look-up finds nothing", { insurance_plan_id: null, insurer_id: "gone" }, "aetna", { insurerName: "", plan: null }],
    ["nothing to look up", { insurance_plan_id: null, insurer_id: null }, null, { insurerName: "", plan: null }],
  ])("%s", async (_, visit, patientInsurer, expected) => {
    const fake = cloud();
    expect(await findInsurer(visit, { insurance_id: patientInsurer })).toEqual(expected);
    // The chain stops at the first key the visit or patient has.
    expect(fake.requests.length).toBeLessThanOrEqual(1);
  });

  it("asks nothing offline", async () => {
    const fake = cloud();
    expect(await findInsurer({ insurance_plan_id: "plan-1", insurer_id: "aetna" }, { insurance_id: "aetna" }, true)).toEqual({ insurerName: "", plan: null });
    expect(fake.requests).toEqual([]);
  });
});

describe("initialLetterFields", () => {
  const derived = { sessionsRequested: 9, treatmentFrequency: "2x/week for 5 weeks" };

  it("takes the plan's sessions when no draft is stored, the defaults without either", () => {
    expect(initialLetterFields({ present: false, draft: null }, derived)).toMatchObject(derived);
    expect(initialLetterFields({ present: false, draft: null }, { sessionsRequested: 4, treatmentFrequency: null })).toMatchObject({
      sessionsRequested: 4,
      treatmentFrequency: "2x/week for 6 weeks",
    });
    expect(initialLetterFields({ present: false, draft: null }, null)).toEqual({
      sections: {},
      sessionsRequested: 12,
      treatmentFrequency: "2x/week for 6 weeks",
      denialReason: "",
      denialDate: "",
      claimReference: "",
    });
  });

  it("restores a stored draft's fields over anything derived, and never fewer than one session", () => {
    const stored = { present: true, draft: { sections: { re_line: "RE: x" }, sessionsRequested: 0, denialReason: "Not covered" } };
    expect(initialLetterFields(stored, derived)).toEqual({
      sections: { re_line: "RE: x" },
      sessionsRequested: 1,
      treatmentFrequency: "2x/week for 5 weeks",
      denialReason: "Not covered",
      denialDate: "",
      claimReference: "",
    });
  });
});

describe("letterDraftOf", () => {
  const fields = {
    sections: { re_line: "RE" },
    sessionsRequested: 10,
    treatmentFrequency: "weekly",
    denialReason: "r",
    denialDate: "2026-01-02",
    claimReference: "C-1",
  };

  it("keeps only the kind's own fields", () => {
    expect(letterDraftOf("prior_auth", fields)).toEqual({ letterType: "prior_auth", sections: { re_line: "RE" }, sessionsRequested: 10, treatmentFrequency: "weekly" });
    expect(letterDraftOf("appeal", fields)).toEqual({
      letterType: "appeal",
      sections: { re_line: "RE" },
      denialReason: "r",
      denialDate: "2026-01-02",
      claimReference: "C-1",
    });
  });
});

describe("loadLetterSources", () => {
  const visit = (reportDraft: unknown) => ({
    id: "v1",
    patient_id: "p1",
    date: "2026-03-04",
    insurer_id: null,
    insurance_plan_id: null,
    report_draft: typeof reportDraft === "string" ? reportDraft : JSON.stringify(reportDraft),
  });

  function host(reportDraft: unknown) {
    installFakeCloud({});
    return installFakeBridge({
      get_visit: () => visit(reportDraft),
      get_clinic_profile: () => null,
      get_patient: () => ({ id: "p1", name: "Li Wei", insurance_id: null }),
      get_active_plan: () => ({ id: "tp1", acupuncture_cadence: 2 }),
      list_plan_sessions: () => Array.from({ length: 9 }, () => ({ kind: "acupuncture", completed_at: null })),
    });
  }

  it("derives the requested services from the plan only when the kind has no stored draft", async () => {
    host("not json");
    expect((await loadLetterSources("v1", "prior_auth"))?.services).toEqual({ sessionsRequested: 9, treatmentFrequency: "2x/week for 5 weeks" });

    // A draft stored under the key but of the other kind is ignored, yet still blocks the plan.
    const bridge = host({ letter_draft_prior_auth: { letterType: "appeal", sections: { re_line: "x" } }, soapS: "S" });
    const sources = await loadLetterSources("v1", "prior_auth");
    expect(sources?.stored).toEqual({ present: true, draft: null });
    expect(sources?.services).toBeNull();
    expect(sources?.draft).toMatchObject({ soapS: "S" });
    expect(bridge.calls.map((call) => call.cmd)).not.toContain("get_active_plan");
  });

  it("ignores a failed plan look-up and answers null without the visit", async () => {
    installFakeCloud({});
    installFakeBridge({
      get_visit: () => visit(null),
      get_clinic_profile: () => null,
      get_patient: () => ({ id: "p1", name: "Li Wei", insurance_id: null }),
      get_active_plan: () => {
        throw new Error("database is locked");
      },
    });
    expect((await loadLetterSources("v1", "prior_auth"))?.services).toBeNull();

    installFakeBridge({ get_visit: () => null, get_clinic_profile: () => null });
    expect(await loadLetterSources("v9", "appeal")).toBeNull();
  });
});

describe("servicesFromActivePlan", () => {
  const session = (id: string, date: string, done: boolean) => ({
    id,
    plan_id: id.startsWith("old") ? "old-plan" : "plan",
    patient_id: "p1",
    kind: "acupuncture",
    scheduled_date: date,
    scheduled_time: "09:00",
    duration_min: 60,
    completed_at: done ? `${date}T10:00:00+00:00` : null,
    notes: null,
  });
  // 18 done this year under an earlier plan; the active plan has 6 open sessions, 3 a week.
  const earlier = Array.from({ length: 18 }, (_, i) => session(`old-${i}`, `2025-0${1 + Math.floor(i / 4)}-1${i % 4}`, true));
  const open = ["2025-06-02", "2025-06-04", "2025-06-06", "2025-06-09", "2025-06-11", "2025-06-13"].map((date, i) => session(`s${i}`, date, false));

  const bridge = () =>
    installFakeBridge({
      get_active_plan: () => ({ id: "plan", acupuncture_cadence: 3 }),
      list_plan_sessions: ({ planId }) => (planId === "plan" ? open : earlier),
      list_patient_plans: () => [{ id: "old-plan" }, { id: "plan" }],
      list_visits: () => [],
    });

  it.each([
    ["with no limit, every open session", null, { sessionsRequested: 6, treatmentFrequency: "3x/week for 2 weeks" }],
    ["with a limit of 20, only the 4 past coverage", { max_per_year: 20 }, { sessionsRequested: 4, treatmentFrequency: "3x/week for 2 weeks" }],
    ["with a limit nothing reaches, every open session", { max_per_year: 30 }, { sessionsRequested: 6, treatmentFrequency: "3x/week for 2 weeks" }],
  ])("asks for %s", async (_, limits, expected) => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2025, 5, 1, 12));
    bridge();
    const insurance = limits ? { ...plan, session_limits: limits } : plan;
    expect(await servicesFromActivePlan("p1", insurance)).toEqual(expected);
    vi.useRealTimers();
  });
});
