import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { AuditEntry, Patient } from "../host/records";
import { localisation } from "../i18n/i18n";
import { installFakeBridge } from "../testing/fake-bridge";
import { testAuditEntry } from "../testing/records";
import { HISTORY_PAGE, PatientHistoryDialog } from "./patient-history-dialog";

const patient = { id: "p1", name: "Li Wei" } as Patient;

const entry = (seq: number, changes: AuditEntry["changes"]) => testAuditEntry({ seq, changes });

describe("patient history", () => {
  afterEach(() => {
    cleanup();
    localisation().setLocale("en");
    delete window.webkit;
  });

  it("shows each change with its old and new value, in either language", async () => {
    const bridge = installFakeBridge({
      list_audit_entries: () => [
        entry(2, [{ field: "allergies", old: null, new: "penicillin" }]),
        entry(1, [{ field: "phone", old: "555-0100", new: "555-0199" }]),
      ],
    });
    render(<PatientHistoryDialog patient={patient} onClose={() => {}} />);
    const changes = async () => (await screen.findAllByTestId("history-change")).map((line) => line.textContent);
    expect(await changes()).toEqual(["Allergies: none → penicillin", "Phone: 555-0100 → 555-0199"]);
    expect(screen.getAllByTestId("history-entry")[0].textContent).toContain("doctor@example.com");
    expect(bridge.calls[0].args).toEqual({ patientId: "p1", limit: HISTORY_PAGE });

    localisation().setLocale("zh");
    await vi.waitFor(async () => expect(await changes()).toEqual(["过敏史: 无 → penicillin", "电话: 555-0100 → 555-0199"]));
  });

  it("asks for more only while a full page came back", async () => {
    const bridge = installFakeBridge({
      list_audit_entries: (args) => Array.from({ length: Math.min(Number(args.limit), HISTORY_PAGE + 3) }, (_, i) => entry(500 - i, [])),
    });
    render(<PatientHistoryDialog patient={patient} onClose={() => {}} />);
    fireEvent.click(await screen.findByText("Show more"));
    await vi.waitFor(() => expect(screen.getAllByTestId("history-entry")).toHaveLength(HISTORY_PAGE + 3));
    expect(screen.queryByText("Show more")).toBeNull();
    expect(bridge.calls.map((c) => c.args.limit)).toEqual([HISTORY_PAGE, 2 * HISTORY_PAGE]);
  });

  it("says when nothing was recorded", async () => {
    installFakeBridge({ list_audit_entries: () => [] });
    render(<PatientHistoryDialog patient={patient} onClose={() => {}} />);
    expect(await screen.findByText("Nothing has been recorded for this patient yet.")).toBeTruthy();
  });
});
