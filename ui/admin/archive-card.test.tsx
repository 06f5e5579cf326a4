import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { ArchiveReport } from "../host/records";
import { installFakeBridge } from "../testing/fake-bridge";
import { ArchiveCard } from "./archive-card";

const report: ArchiveReport = {
  manifest: {
    format: "velmora-practice-archive",
    format_version: 1,
    app_version: "1.0.2",
    schema_version: 7,
    created_at: "2026-03-03T10:00:00.000Z",
    tables: [],
    files: [],
  },
  size: 1_258_291,
  encrypted: true,
};

function type(name: string, value: string) {
  fireEvent.change(document.querySelector(`[name="${name}"]`)!, { target: { value } });
}

describe("practice archive card", () => {
  afterEach(() => {
    cleanup();
    delete window.webkit;
  });

  it("writes an encrypted archive only once the passphrase is given twice alike", async () => {
    const bridge = installFakeBridge({ export_practice_archive: () => report, get_archive_progress: () => null });
    render(<ArchiveCard onRestored={() => {}} />);
    const write = screen.getByText("Write archive") as HTMLButtonElement;
    type("archivePath", " /media/usb/practice.velmora ");
    type("archivePassphrase", "长城 secret");
    type("archivePassphraseAgain", "长城 secreT");
    expect(write.disabled).toBe(true);
    expect(screen.getByText("The two passphrases differ.")).toBeTruthy();
    type("archivePassphraseAgain", "长城 secret");
    fireEvent.click(write);
    expect((await screen.findByTestId("archive-done")).textContent).toBe(
      "Archive written and verified: /media/usb/practice.velmora (1.2 MB).",
    );
    expect(bridge.calls.filter((c) => c.cmd === "export_practice_archive").map((c) => c.args)).toEqual([
      { path: "/media/usb/practice.velmora", passphrase: "长城 secret" },
    ]);
  });

  it("warns before an unencrypted archive and asks for no passphrase", async () => {
    const bridge = installFakeBridge({ export_practice_archive: () => report, get_archive_progress: () => null });
    render(<ArchiveCard onRestored={() => {}} />);
    type("archivePath", "/tmp/hand-over.velmora");
    expect(screen.queryByText(/holds health records in the clear/)).toBeNull();
    fireEvent.click(document.querySelector('[name="archivePlain"]')!);
    expect(screen.getByText(/holds health records in the clear/)).toBeTruthy();
    fireEvent.click(screen.getByText("Write archive"));
    await screen.findByTestId("archive-done");
    expect(bridge.calls.find((c) => c.cmd === "export_practice_archive")?.args).toEqual({
      path: "/tmp/hand-over.velmora",
      encrypt: false,
    });
  });

  it("restores only after the confirmation, then reloads; a refusal is shown as the host says it", async () => {
    let refuse = true;
    const bridge = installFakeBridge({
      import_practice_archive: () => {
        if (refuse) throw new Error("Wrong passphrase or damaged archive");
        return { ...report, movedFile: "/home/anna/.local/share/com.velmora.desktop/tcm_patients.db" };
      },
      get_archive_progress: () => null,
    });
    const onRestored = vi.fn();
    render(<ArchiveCard onRestored={onRestored} />);
    type("archivePath", "/media/usb/practice.velmora");
    type("archivePassphrase", "wrong");
    fireEvent.click(screen.getByText("Restore from archive…"));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByText("Confirm"));
    expect((await screen.findByRole("alert")).textContent).toBe("Wrong passphrase or damaged archive");
    expect(onRestored).not.toHaveBeenCalled();

    refuse = false;
    fireEvent.click(screen.getByText("Restore from archive…"));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByText("Confirm"));
    await vi.waitFor(() => expect(onRestored).toHaveBeenCalledOnce());
    // The interface starts again; the card then names the file the move left behind.
    cleanup();
    render(<ArchiveCard onRestored={onRestored} />);
    expect((await screen.findByTestId("archive-done")).textContent).toMatch(
      /now read-only, so that nobody goes on working in it: \/home\/anna\/\.local\/share\/com\.velmora\.desktop\/tcm_patients\.db$/,
    );
    expect(bridge.calls.filter((c) => c.cmd === "import_practice_archive").map((c) => c.args)).toEqual([
      { path: "/media/usb/practice.velmora", passphrase: "wrong" },
      { path: "/media/usb/practice.velmora", passphrase: "wrong" },
    ]);
  });
});
