import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { noteOutsideChange } from "../host/host-changes";
import type { Patient, PlanSessionWithPatient } from "../host/records";
import { type FakeBridge, installFakeBridge } from "../testing/fake-bridge";
import { type FakeCloud, installFakeCloud } from "../testing/fake-cloud-fetch";
import { localDateAfter } from "../shell/dates";
import { PatientListScreen } from "./patient-list-screen";

function patient(id: string, name: string, fields: Partial<Patient> = {}): Patient {
  return {
    id,
    name,
    first_name: null,
    last_name: null,
    dob: null,
    gender: null,
    constitution: null,
    allergies: null,
    notes: null,
    insurance_id: null,
    insurance_policy: null,
    insurance_group: null,
    insurance_plan_id: null,
    phone: null,
    email: null,
    address: null,
    medical_history: null,
    emergency_contact: null,
    insurance_card_front: null,
    insurance_card_back: null,
    created_at: "2025-01-01T00:00:00+00:00",
    ...fields,
  };
}

const inDays = (days: number) => localDateAfter(new Date(), days);

function session(patientId: string, days: number, extra: Partial<PlanSessionWithPatient> = {}): PlanSessionWithPatient {
  return {
    id: `${patientId}-${days}`,
    plan_id: "plan",
    patient_id: patientId,
    patient_name: patientId,
    kind: "acupuncture",
    scheduled_date: inDays(days),
    scheduled_time: "09:00",
    duration_min: 60,
    completed_at: null,
    notes: null,
    ...extra,
  };
}

let bridge: FakeBridge;
let cloud: FakeCloud;
let patients: Patient[];
let sessions: () => PlanSessionWithPatient[];
let listFailure: string | undefined;

beforeEach(() => {
  listFailure = undefined;
  patients = [
    patient("p1", "Li Wei", { gender: "male", dob: "1980-05-12", constitution: "Qi deficiency", allergies: "penicillin" }),
    patient("p2", "Ming Zhao", { gender: "female" }),
    patient("p3", "Anna Lin"),
  ];
  sessions = () => [session("p1", 0, { completed_at: "2025-01-01T09:00:00+00:00" }), session("p1", 3), session("p2", 1, { kind: "herb_refill" })];
  bridge = installFakeBridge({
    list_patient_summaries: () => {
      if (listFailure) throw listFailure;
      return patients;
    },
    list_next_sessions: () => sessions(),
    create_patient: ({ data }) => {
      const created = patient("new-1", (data as { name: string }).name);
      patients = [created, ...patients];
      return created;
    },
  });
  cloud = installFakeCloud({ "GET /insurers/": () => [] });
});

afterEach(() => {
  cleanup();
  cloud.restore();
  delete window.webkit;
});

function Where() {
  const location = useLocation();
  return <p data-testid="where">{location.pathname + location.search}</p>;
}

function renderList() {
  render(
    <MemoryRouter initialEntries={["/patients"]}>
      <Routes>
        <Route path="/patients" element={<PatientListScreen />} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

const names = () => [...document.querySelectorAll(".patient-card__name")].map((n) => n.textContent);
const card = (name: string) => screen.getByText(name).closest("a")!;

describe("PatientListScreen", () => {
  it("asks for the next 60 days of sessions and shows each patient's facts and next session", async () => {
    renderList();
    expect(screen.getByText("Loading...")).toBeTruthy();
    await waitFor(() => expect(names()).toEqual(["Li Wei", "Ming Zhao", "Anna Lin"]));
    expect(bridge.calls.find((c) => c.cmd === "list_next_sessions")?.args).toEqual({ start: inDays(0), end: inDays(60) });
    expect(screen.getByRole("heading").textContent).toBe("3 patients");

    const li = within(card("Li Wei"));
    expect(card("Li Wei").getAttribute("href")).toBe("/patients/detail?id=p1");
    expect(li.getByText("In treatment").className).toContain("chip--success");
    expect(li.getByText("Qi deficiency")).toBeTruthy();
    expect(li.getByText(/^Male · \d+y · 1980-05-12$/)).toBeTruthy();
    expect(li.getByText("Allergy: penicillin")).toBeTruthy();
    const liChip = li.getByTestId("next-session");
    expect(liChip.textContent).toBe("Acu · in 3d");
    expect(liChip.className).toContain("chip--neutral");
    expect(li.getByText(inDays(3))).toBeTruthy();

    const mingChip = within(card("Ming Zhao")).getByTestId("next-session");
    expect(mingChip.textContent).toBe("Herb · Tomorrow");
    expect(mingChip.className).toContain("chip--warning");
    expect(within(card("Anna Lin")).queryByTestId("next-session")).toBeNull();
    expect(within(card("Anna Lin")).queryByText("In treatment")).toBeNull();
  });

  it("opened again, draws the last lists at once and then the fresh ones", async () => {
    renderList();
    await waitFor(() => expect(names()).toHaveLength(3));
    cleanup();

    let answer: (value: Patient[]) => void = () => undefined;
    bridge.uninstall();
    bridge = installFakeBridge({
      list_patient_summaries: () => new Promise<Patient[]>((resolve) => (answer = resolve)),
      list_next_sessions: () => sessions(),
    });
    renderList();
    // No "Loading...": the roster read before is there while the host answers.
    expect(screen.queryByText("Loading...")).toBeNull();
    expect(names()).toEqual(["Li Wei", "Ming Zhao", "Anna Lin"]);
    expect(within(card("Li Wei")).getByTestId("next-session").textContent).toBe("Acu · in 3d");

    await waitFor(() => expect(bridge.calls.map((c) => c.cmd)).toContain("list_patient_summaries"));
    answer([patient("p4", "Bo Chen"), ...patients]);
    await waitFor(() => expect(names()).toEqual(["Bo Chen", "Li Wei", "Ming Zhao", "Anna Lin"]));
  });

  it("left open, shows a patient another seat added once the change is heard", async () => {
    renderList();
    await waitFor(() => expect(names()).toHaveLength(3));
    patients = [patient("p5", "Wang Fang"), ...patients];
    act(() => noteOutsideChange());
    await waitFor(() => expect(names()).toEqual(["Wang Fang", "Li Wei", "Ming Zhao", "Anna Lin"]));
    expect(screen.queryByText("Loading...")).toBeNull();
  });

  it("searches names case-sensitively and keeps the count of all patients", async () => {
    renderList();
    await waitFor(() => expect(names()).toHaveLength(3));
    const search = screen.getByPlaceholderText("Search by name...");
    fireEvent.change(search, { target: { value: "li" } });
    expect(names()).toEqual([]);
    expect(screen.getByText("No patients match your search.")).toBeTruthy();
    fireEvent.change(search, { target: { value: "Li" } });
    expect(names()).toEqual(["Li Wei", "Anna Lin"]);
    expect(screen.getByRole("heading").textContent).toBe("3 patients");
  });

  it("filters to patients with an upcoming session; Archived shows everyone", async () => {
    renderList();
    await waitFor(() => expect(names()).toHaveLength(3));
    fireEvent.click(screen.getByRole("button", { name: "Upcoming" }));
    expect(names()).toEqual(["Li Wei", "Ming Zhao"]);
    expect(screen.getByRole("button", { name: "Upcoming" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Archived" }));
    expect(names()).toEqual(["Li Wei", "Ming Zhao", "Anna Lin"]);
  });

  it("shows no next session when the session list cannot be read", async () => {
    sessions = () => {
      throw "no such table: plan_sessions";
    };
    renderList();
    await waitFor(() => expect(names()).toHaveLength(3));
    expect(screen.queryAllByTestId("next-session")).toEqual([]);
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Upcoming" }));
    expect(names()).toEqual([]);
  });

  it("shows the host's message and the empty state when the patients cannot be read", async () => {
    listFailure = "database disk image is malformed";
    renderList();
    expect((await screen.findByRole("alert")).textContent).toBe("database disk image is malformed");
    expect(screen.getByText("No patients yet. Click the button above to create your first.")).toBeTruthy();
  });

  it("creates a patient through the form and moves to its detail", async () => {
    renderList();
    await waitFor(() => expect(names()).toHaveLength(3));
    fireEvent.click(screen.getByRole("button", { name: "+ New Patient" }));
    fireEvent.change(document.querySelector('[name="first_name"]')!, { target: { value: "Lan" } });
    fireEvent.change(document.querySelector('[name="last_name"]')!, { target: { value: "Wei" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect((await screen.findByTestId("where")).textContent).toBe("/patients/detail?id=new-1");
    expect(bridge.calls.find((c) => c.cmd === "create_patient")?.args).toEqual({
      data: { name: "Lan Wei", first_name: "Lan", last_name: "Wei" },
    });
  });

  it("offers a new clinic its first patient in the empty list", async () => {
    patients = [];
    renderList();
    const empty = (await screen.findByText("No patients yet. Click the button above to create your first.")).closest("section")!;
    fireEvent.click(within(empty).getByRole("button", { name: "+ New Patient" }));
    expect(screen.getByRole("form")).toBeTruthy();
    expect(within(empty).queryByRole("button")).toBeNull();
  });

  it("toggles the form with the New Patient button", async () => {
    renderList();
    const toggle = screen.getByRole("button", { name: "+ New Patient" });
    fireEvent.click(toggle);
    expect(screen.getByRole("form")).toBeTruthy();
    fireEvent.click(toggle);
    expect(screen.queryByRole("form")).toBeNull();
    await waitFor(() => expect(names()).toHaveLength(3));
  });
});
