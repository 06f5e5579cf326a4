import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { AuditEntry, AuditVerdict } from "../host/records";
import { installFakeBridge } from "../testing/fake-bridge";
import { testAuditEntry } from "../testing/records";
import { ACTIVITY_PAGE } from "./activity";
import { ActivityScreen } from "./activity-screen";

const entry = (seq: number, fields: Partial<AuditEntry> = {}) =>
  testAuditEntry({ seq, changes: [{ field: "allergies", old: null, new: "penicillin" }], ...fields });

function host(verdict: AuditVerdict, entries: (args: Record<string, unknown>) => AuditEntry[]) {
  return installFakeBridge({ verify_audit_log: () => verdict, list_audit_entries: entries });
}

function openActivity() {
  render(
    <MemoryRouter>
      <ActivityScreen />
    </MemoryRouter>,
  );
}

describe("activity screen", () => {
  afterEach(() => {
    cleanup();
    delete window.webkit;
  });

  it("puts the chain check first and lists who changed what", async () => {
    host({ ok: true, entries: 2, first_bad: null }, () => [entry(2), entry(1, { action: "viewed", changes: [] })]);
    openActivity();
    expect((await screen.findByTestId("chain-verdict")).textContent).toMatch(/Chain check passed: all 2 entries/);
    const rows = await screen.findAllByTestId("activity-row");
    expect(rows.map((row) => row.textContent)).toEqual([
      expect.stringContaining("Changed · PatientAllergies: none → penicillin"),
      expect.stringContaining("Viewed · Patient"),
    ]);
  });

  it("names the first entry that fails the chain check", async () => {
    host({ ok: false, entries: 9, first_bad: 4 }, () => []);
    openActivity();
    await vi.waitFor(() =>
      expect(screen.getByTestId("chain-verdict").textContent).toBe(
        "Chain check failed: entry 4 was changed, removed or moved. Entries checked: 9.",
      ),
    );
    expect(await screen.findByText("No entries match.")).toBeTruthy();
  });

  it("asks the host with the filters once applied, and pages by the page size", async () => {
    const bridge = host({ ok: true, entries: 60, first_bad: null }, (args) =>
      Array.from({ length: args.offset === 0 ? ACTIVITY_PAGE : 10 }, (_, i) => entry(1000 - i - Number(args.offset))),
    );
    openActivity();
    await screen.findAllByTestId("activity-row");
    fireEvent.change(document.querySelector("input[name=actor]")!, { target: { value: "doctor@example.com" } });
    fireEvent.change(document.querySelector("select[name=action]")!, { target: { value: "updated" } });
    fireEvent.click(screen.getByText("Filter"));
    await vi.waitFor(() => expect(bridge.calls.filter((c) => c.cmd === "list_audit_entries")).toHaveLength(2));
    fireEvent.click(screen.getByText("Next"));
    await vi.waitFor(() => expect(screen.getAllByTestId("activity-row")).toHaveLength(10));
    expect(screen.getByText("Page 2")).toBeTruthy();
    expect((screen.getByText("Next") as HTMLButtonElement).disabled).toBe(true);
    expect(bridge.calls.filter((c) => c.cmd === "list_audit_entries").map((c) => c.args)).toEqual([
      { limit: ACTIVITY_PAGE, offset: 0 },
      { limit: ACTIVITY_PAGE, offset: 0, actor: "doctor@example.com", action: "updated" },
      { limit: ACTIVITY_PAGE, offset: ACTIVITY_PAGE, actor: "doctor@example.com", action: "updated" },
    ]);
  });
});
