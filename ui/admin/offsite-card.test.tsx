import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, describe, expect, it } from "vitest";

import type { OffsiteStatus } from "../host/records";
import { installFakeBridge } from "../testing/fake-bridge";
import { OffsiteWarning } from "./home-screen";
import { OffsiteCard } from "./offsite-card";

const empty: OffsiteStatus = {
  folder: null,
  interval_days: 1,
  keep: 14,
  passphrase_kept: false,
  folder_missing: false,
  running: false,
  last: null,
  last_good: null,
};
const good = { at: "2026-03-09T08:00:00+00:00", ok: true, file: "velmora-offsite-a.velmora", size: 1_258_291, error: null };
const set: OffsiteStatus = { ...empty, folder: "/media/usb", passphrase_kept: true, last: good, last_good: good };

function type(name: string, value: string) {
  fireEvent.change(document.querySelector(`[name="${name}"]`)!, { target: { value } });
}

describe("off-site copy card", () => {
  afterEach(() => {
    cleanup();
    delete window.webkit;
  });

  it("sets up copies with the passphrase asked twice, then shows the last copy", async () => {
    const bridge = installFakeBridge({
      get_offsite_status: () => empty,
      set_offsite_settings: () => ({ ...set, last: null, last_good: null }),
      copy_offsite_now: () => set,
    });
    render(<OffsiteCard />);
    expect(await screen.findByText("No off-site copies are set up on this computer.")).toBeTruthy();
    const save = screen.getByText("Save") as HTMLButtonElement;
    type("offsiteFolder", " /media/usb ");
    expect(save.disabled).toBe(true);
    type("offsitePassphrase", "长城 secret");
    type("offsitePassphraseAgain", "长城 secreT");
    expect(save.disabled).toBe(true);
    expect(screen.getByText("The two passphrases differ.")).toBeTruthy();
    type("offsitePassphraseAgain", "长城 secret");
    fireEvent.change(document.querySelector('[name="offsiteInterval"]')!, { target: { value: "7" } });
    fireEvent.click(save);
    expect(await screen.findByText("Off-site copy settings saved")).toBeTruthy();
    expect(bridge.calls.find((c) => c.cmd === "set_offsite_settings")?.args).toEqual({
      folder: "/media/usb",
      intervalDays: 7,
      keep: 14,
      passphrase: "长城 secret",
    });
    // The passphrase does not stay in the form once the keyring has it.
    expect((document.querySelector('[name="offsitePassphrase"]') as HTMLInputElement).value).toBe("");
    expect(screen.getByTestId("offsite-last").textContent).toContain("None yet");

    fireEvent.click(screen.getByText("Copy now"));
    const last = await screen.findByText(/· 1.2 MB · verified$/);
    expect(last.closest("dl")?.textContent).toContain("Last off-site copy");
  });

  it("keeps a kept passphrase when the fields are left empty", async () => {
    const bridge = installFakeBridge({ get_offsite_status: () => set, set_offsite_settings: () => set });
    render(<OffsiteCard />);
    const field = (await screen.findByDisplayValue("/media/usb")) as HTMLInputElement;
    expect(field.name).toBe("offsiteFolder");
    expect(screen.getByPlaceholderText("Kept in the keyring; leave empty to keep it")).toBeTruthy();
    type("offsiteKeep", "30");
    fireEvent.click(screen.getByText("Save"));
    await screen.findByText("Off-site copy settings saved");
    expect(bridge.calls.find((c) => c.cmd === "set_offsite_settings")?.args).toEqual({
      folder: "/media/usb",
      intervalDays: 1,
      keep: 30,
    });
  });

  it("shows a failed copy with its reason beside the last good one", async () => {
    const failed = { at: "2026-03-10T08:00:00+00:00", ok: false, file: null, size: 0, error: "Permission denied" };
    installFakeBridge({ get_offsite_status: () => ({ ...set, last: failed }) });
    render(<OffsiteCard />);
    expect((await screen.findByTestId("offsite-failure")).textContent).toBe("Permission denied");
    const status = screen.getByTestId("offsite-last").textContent;
    expect(status).toMatch(/Last off-site copy.*· failed/);
    expect(status).toMatch(/Last good copy.*· 1.2 MB · verified/);
  });

  it("turns copies off only after a confirmation", async () => {
    const bridge = installFakeBridge({ get_offsite_status: () => set, clear_offsite_settings: () => empty });
    render(<OffsiteCard />);
    fireEvent.click(await screen.findByText("Turn off"));
    const question = screen.getByRole("alertdialog");
    expect(question.textContent).toContain("forget the passphrase");
    fireEvent.click(within(question).getByText("Cancel"));
    expect(bridge.calls.some((c) => c.cmd === "clear_offsite_settings")).toBe(false);
    fireEvent.click(screen.getByText("Turn off"));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByText("Confirm"));
    expect(await screen.findByText("No off-site copies are set up on this computer.")).toBeTruthy();
  });
});

describe("off-site warning on the home screen", () => {
  afterEach(() => {
    cleanup();
    delete window.webkit;
  });

  it.each([
    ["stale", { ...set, last: good, last_good: good }, "2026-03-20T12:00:00Z", /more than 7 days ago/],
    ["missing folder", { ...set, folder_missing: true }, "2026-03-09T12:00:00Z", /\/media\/usb is not there/],
  ])("warns of a %s copy with a way to the settings", async (_, status, now, text) => {
    installFakeBridge({ get_offsite_status: () => status });
    render(
      <MemoryRouter>
        <OffsiteWarning now={new Date(now)} />
      </MemoryRouter>,
    );
    const warning = await screen.findByTestId("offsite-warning");
    expect(warning.textContent).toMatch(text);
    expect(within(warning).getByText("Open backup settings").getAttribute("href")).toBe("/settings");
  });

  it.each([
    ["a fresh copy", set],
    ["copies not set up", empty],
  ])("says nothing for %s", async (_, status) => {
    const bridge = installFakeBridge({ get_offsite_status: () => status });
    render(
      <MemoryRouter>
        <OffsiteWarning now={new Date("2026-03-10T12:00:00Z")} />
      </MemoryRouter>,
    );
    await new Promise((ok) => setTimeout(ok, 20));
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["get_offsite_status"]);
    expect(screen.queryByTestId("offsite-warning")).toBeNull();
  });
});
