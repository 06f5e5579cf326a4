import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { BackupInfo } from "../host/records";
import { installFakeBridge } from "../testing/fake-bridge";
import { BackupsCard } from "./backups-card";

const copies: BackupInfo[] = [
  { kind: "daily", filename: "tcm_patients_2026-03-03.db", date: "2026-03-03", size_bytes: 49_152 },
  { kind: "weekly", filename: "tcm_patients_2026-03-02.db", date: "2026-03-02", size_bytes: 1_258_291 },
  { kind: "safety", filename: "tcm_patients_2026-03-01_10-00-00-000.db", date: "2026-03-01", size_bytes: 900 },
];

describe("backups card", () => {
  afterEach(() => {
    cleanup();
    delete window.webkit;
  });

  it("lists each copy with its date, kind and size", async () => {
    installFakeBridge({ list_backups: () => copies });
    render(<BackupsCard onRestored={() => {}} />);
    const rows = await screen.findAllByTestId("backup-row");
    expect(rows.map((row) => [...row.querySelectorAll("td")].slice(0, 3).map((cell) => cell.textContent))).toEqual([
      ["2026-03-03", "Daily", "48 KB"],
      ["2026-03-02", "Weekly", "1.2 MB"],
      ["2026-03-01", "Before a restore", "900 B"],
    ]);
  });

  it("restores the chosen copy only after the confirmation, then reloads", async () => {
    const bridge = installFakeBridge({ list_backups: () => copies, restore_backup: () => null });
    const onRestored = vi.fn();
    render(<BackupsCard onRestored={onRestored} />);
    const weekly = (await screen.findAllByTestId("backup-row"))[1];

    fireEvent.click(within(weekly).getByText("Restore"));
    const question = screen.getByRole("alertdialog");
    expect(question.textContent).toContain("Restore the copy of 2026-03-02 (Weekly)?");
    fireEvent.click(within(question).getByText("Cancel"));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(bridge.calls.some((c) => c.cmd === "restore_backup")).toBe(false);

    fireEvent.click(within(weekly).getByText("Restore"));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByText("Confirm"));
    await vi.waitFor(() => expect(onRestored).toHaveBeenCalledOnce());
    expect(bridge.calls.filter((c) => c.cmd === "restore_backup").map((c) => c.args)).toEqual([
      { kind: "weekly", filename: "tcm_patients_2026-03-02.db" },
    ]);
  });

  it("shows the host's refusal and stays on the current records", async () => {
    const refusal = "The backup tcm_patients_2026-03-03.db cannot be restored because it failed its check";
    installFakeBridge({
      list_backups: () => copies,
      restore_backup: () => {
        throw new Error(refusal);
      },
    });
    const onRestored = vi.fn();
    render(<BackupsCard onRestored={onRestored} />);
    fireEvent.click(within((await screen.findAllByTestId("backup-row"))[0]).getByText("Restore"));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByText("Confirm"));
    expect((await screen.findByRole("alert")).textContent).toBe(refusal);
    expect(onRestored).not.toHaveBeenCalled();
  });

  it("says when there is no copy yet", async () => {
    installFakeBridge({ list_backups: () => [] });
    render(<BackupsCard onRestored={() => {}} />);
    await screen.findByText("No backups yet: the first copy is made the next time Velmora starts.");
  });

  it("on the clinic server says whose the backups are, and lists no copies of this computer", async () => {
    const bridge = installFakeBridge({ list_backups: () => copies });
    render(<BackupsCard onRestored={() => {}} onServer />);
    expect(screen.getByTestId("backups-on-server").textContent).toContain("whose backups are the clinic's own");
    expect(screen.queryAllByTestId("backup-row")).toEqual([]);
    expect(bridge.calls).toEqual([]);
  });
});
