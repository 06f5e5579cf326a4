import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { RouterProvider, createMemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { apiClient } from "../cloud/client";
import type { DiagnosisResult } from "../cloud/types";
import { invokeCommand } from "../host/bridge";
import { installFakeBridge } from "../testing/fake-bridge";
import { failure, installFakeCloud } from "../testing/fake-cloud-fetch";
import { announceDiagnosis } from "./diagnosis-state";
import { Layout } from "./layout";
import { SIDEBAR_STORAGE_KEY } from "./patient-sidebar";

const patients = [
  { id: "p1", name: "Diana Ross", gender: "female" },
  { id: "p2", name: "Bo Li", gender: "male" },
];

let bridge: ReturnType<typeof installFakeBridge>;

function renderLayout(path: string) {
  const router = createMemoryRouter(
    [
      { path: "/login", element: <p>sign-in</p> },
      { path: "/", element: <Layout />, children: [{ path: "*", element: <p>screen</p> }] },
    ],
    { initialEntries: [path] },
  );
  render(<RouterProvider router={router} />);
  return router;
}

describe("layout", () => {
  beforeEach(async () => {
    localStorage.clear();
    bridge = installFakeBridge({
      get_auth_token: () => "good",
      clear_auth_token: () => null,
      list_patient_summaries: () => patients,
      list_next_sessions: () => [{ patient_id: "p1", scheduled_date: "2099-01-02", completed_at: null }],
    });
    await apiClient.loadToken();
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    delete window.webkit;
  });

  it("marks the Knowledge entry active on the reference screens and the gear only on /settings", async () => {
    installFakeCloud({ "GET /auth/me": () => failure(500) });
    const router = renderLayout("/herbs");
    const knowledge = await screen.findByText("Knowledge");
    expect(knowledge.parentElement!.className).toContain("top-bar__entry--on");
    expect(screen.getByText("Patients").parentElement!.className).not.toContain("--on");
    expect(screen.getByTitle("Settings").className).toBe("top-bar__icon");
    await act(() => router.navigate("/settings"));
    expect(screen.getByTitle("Settings").className).toBe("top-bar__icon top-bar__icon--on");
    expect(screen.queryByTestId("user-block")).toBeNull();
  });

  it("lists patients with their next session, highlights the current one, filters, and keeps the collapsed flag", async () => {
    installFakeCloud({ "GET /auth/me": () => ({ name: "Lan", tier: "vip", balance: 3 }) });
    renderLayout("/patients/detail?id=p1");
    const sidebar = await screen.findByTestId("patient-sidebar");
    expect(await within(sidebar).findByText("2099-01-02")).toBeDefined();
    expect(within(sidebar).getByText("Diana Ross").closest("a")!.getAttribute("aria-current")).toBe("page");
    fireEvent.change(within(sidebar).getByPlaceholderText("Search by name..."), { target: { value: "AN" } });
    expect(within(sidebar).queryByText("Bo Li")).toBeNull();
    fireEvent.change(within(sidebar).getByPlaceholderText("Search by name..."), { target: { value: "zz" } });
    expect(within(sidebar).getByText("No patients match your search.")).toBeDefined();

    fireEvent.click(screen.getByTitle("Collapse"));
    expect(localStorage.getItem(SIDEBAR_STORAGE_KEY)).toBe("1");
    expect(screen.getByTestId("patient-sidebar").querySelectorAll("a")).toHaveLength(0);
    fireEvent.click(screen.getByTitle("Expand"));
    expect(localStorage.getItem(SIDEBAR_STORAGE_KEY)).toBe("0");
  });

  it("reads the sidebar's lists once, not on a move, and again after the interface changes a patient or an appointment", async () => {
    installFakeCloud({ "GET /auth/me": () => failure(500) });
    let shown = [...patients];
    let next = "2099-01-02";
    bridge = installFakeBridge({
      list_patient_summaries: () => shown,
      list_next_sessions: () => [{ patient_id: "p1", scheduled_date: next, completed_at: null }],
      update_patient: () => true,
      create_patient: () => ({ id: "p3" }),
      delete_patient: () => true,
      complete_session: () => true,
      save_diagnosis_to_visit: () => true,
    });
    const reads = () => bridge.calls.filter((call) => call.cmd.startsWith("list_")).length;
    const router = renderLayout("/patients/detail?id=p1");
    const sidebar = await screen.findByTestId("patient-sidebar");
    await within(sidebar).findByText("2099-01-02");
    expect(reads()).toBe(2);

    // A click with a modifier key is the browser's; a plain one opens the patient at once.
    fireEvent.click(within(sidebar).getByText("Bo Li"), { ctrlKey: true });
    expect(router.state.location.search).toBe("?id=p1");
    fireEvent.click(within(sidebar).getByText("Bo Li"));
    expect(router.state.location.search).toBe("?id=p2");
    expect(within(sidebar).getByText("Bo Li").closest("a")!.getAttribute("aria-current")).toBe("page");
    await act(() => router.navigate("/schedule"));
    await act(() => invokeCommand("save_diagnosis_to_visit", { visitId: "v", diagnosisJson: "{}" }));
    expect(reads()).toBe(2);

    const changes: [string, () => Promise<unknown>, string][] = [
      ["Diana Rose", () => invokeCommand("update_patient", { id: "p1", data: { name: "Diana Rose" } }), "p1"],
      ["Chen Jing", () => invokeCommand("create_patient", { data: { name: "Chen Jing" } }), "p3"],
      ["", () => invokeCommand("delete_patient", { id: "p2" }), "p2"],
    ];
    for (const [name, change, id] of changes) {
      shown = name ? [...shown.filter((p) => p.id !== id), { id, name, gender: "female" }] : shown.filter((p) => p.id !== id);
      await act(change);
      expect(within(sidebar).getAllByRole("link").map((link) => link.textContent)).toEqual([
        ...shown.map((p) => (p.id === "p1" ? `${p.name}${next}` : p.name)),
        "Manage patients →",
      ]);
    }
    next = "2099-01-09";
    await act(() => invokeCommand("complete_session", { sessionId: "s" }));
    expect(await within(sidebar).findByText("2099-01-09")).toBeDefined();
  });

  it("hides the sidebar on a patient's visit list", async () => {
    installFakeCloud({ "GET /auth/me": () => failure(401) });
    renderLayout("/patients/p1/visits");
    await screen.findByText("screen");
    expect(screen.queryByTestId("patient-sidebar")).toBeNull();
  });

  it("shows the diagnosis column while on the consultation paths and drops it when leaving them", async () => {
    installFakeCloud({ "GET /auth/me": () => failure(401) });
    const router = renderLayout("/patients/p1/visits/new");
    await screen.findByText("screen");
    const result = { patterns: [] } as unknown as DiagnosisResult;
    act(() => announceDiagnosis({ result, saved: true, patient: null }));
    expect(await screen.findByTestId("diagnosis-column")).toBeDefined();
    await act(() => router.navigate("/consultation"));
    expect(screen.getByTestId("diagnosis-column")).toBeDefined();
    await act(() => router.navigate("/patients"));
    expect(screen.queryByTestId("diagnosis-column")).toBeNull();

    await act(() => router.navigate("/consultation"));
    act(() => announceDiagnosis({ result, saved: false }));
    fireEvent.click(within(await screen.findByTestId("diagnosis-column")).getByText("New"));
    expect(screen.queryByTestId("diagnosis-column")).toBeNull();
    act(() => announceDiagnosis({ result }));
    act(() => announceDiagnosis({ result: null }));
    expect(screen.queryByTestId("diagnosis-column")).toBeNull();
  });

  it("signs out by clearing the token and replacing the entry with /login", async () => {
    installFakeCloud({ "GET /auth/me": () => ({ name: "Lan", tier: "free", balance: 0 }) });
    const router = renderLayout("/schedule");
    await screen.findByTestId("user-block");
    fireEvent.click(screen.getByTitle("Log Out"));
    await screen.findByText("sign-in");
    expect(router.state.historyAction).toBe("REPLACE");
    expect(bridge.calls.map((c) => c.cmd)).toContain("clear_auth_token");
    expect(apiClient.getToken()).toBeNull();
  });
});
