import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, describe, expect, it, vi } from "vitest";

import { conflictFailure } from "../testing/conflict-report";
import { installFakeBridge } from "../testing/fake-bridge";
import { SettingsScreen } from "./settings-screen";

const storedProfile = {
  id: "default",
  clinic_name: "Jade Clinic",
  clinic_address_city: "Napa",
  provider_first_name: "Lan",
  default_cpt_codes: JSON.stringify([{ code: "99203", description: "New patient", units: 2, fee: 45.5 }]),
  updated_at: "2026-01-01T00:00:00+00:00",
};

function host(profile: unknown, upsert: (args: Record<string, unknown>) => unknown = () => profile) {
  return installFakeBridge({ get_clinic_profile: () => profile, upsert_clinic_profile: upsert });
}

function openSettings(state: unknown = null) {
  render(
    <MemoryRouter initialEntries={[{ pathname: "/settings", state }]}>
      <SettingsScreen />
    </MemoryRouter>,
  );
}

const rows = () => screen.getAllByTestId("cpt-row");
const input = (name: string) => document.querySelector(`input[name=${name}]`) as HTMLInputElement;

describe("settings screen", () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.unstubAllGlobals();
    delete window.webkit;
  });

  it("shows the built-in rows on a fresh installation and saves them at once as a two-element array", async () => {
    const bridge = host(null);
    openSettings();
    await screen.findByText("Clinic Information");
    expect(rows()).toHaveLength(2);
    fireEvent.click(screen.getByText("Save"));
    await screen.findByText("Settings saved");
    const saved = bridge.calls.find((c) => c.cmd === "upsert_clinic_profile")!.args.data as Record<string, string>;
    expect(saved).toEqual({
      default_cpt_codes:
        '[{"code":"97810","description":"Acupuncture, initial 15 min","units":1,"fee":80},{"code":"97811","description":"Acupuncture, each addl 15 min","units":3,"fee":50}]',
    });
  });

  it("loads the stored profile into the form and saves edits with composed address and name", async () => {
    const bridge = host(storedProfile);
    openSettings();
    await screen.findByText("Clinic Information");
    expect(input("clinic_name").value).toBe("Jade Clinic");
    expect(input("clinic_address_state").value).toBe("");
    expect(rows()).toHaveLength(1);
    fireEvent.change(input("clinic_address_street"), { target: { value: "1 Elm St" } });
    fireEvent.change(input("provider_last_name"), { target: { value: "Wei" } });
    fireEvent.click(screen.getByText("+ Add Code"));
    expect(rows()).toHaveLength(2);
    fireEvent.click(screen.getAllByText("Remove")[0]);
    fireEvent.click(screen.getByText("Save"));
    await screen.findByText("Settings saved");
    const saved = bridge.calls.find((c) => c.cmd === "upsert_clinic_profile")!.args.data as Record<string, string>;
    expect(saved.clinic_address).toBe("1 Elm St, Napa");
    expect(saved.provider_name).toBe("Lan Wei");
    expect(saved.default_cpt_codes).toBe('[{"code":"","description":"","units":1,"fee":0}]');
  });

  it("sends only the fields changed since loading, each with its loaded value, and nothing when none changed", async () => {
    const bridge = host(storedProfile);
    openSettings();
    await screen.findByText("Clinic Information");
    fireEvent.click(screen.getByText("Save"));
    await screen.findByText("Settings saved");
    expect(bridge.calls.filter((c) => c.cmd === "upsert_clinic_profile")).toEqual([]);

    fireEvent.change(input("clinic_phone"), { target: { value: "555-0142" } });
    fireEvent.change(input("clinic_name"), { target: { value: "" } });
    fireEvent.click(screen.getByText("Save"));
    await waitFor(() => expect(bridge.calls.filter((c) => c.cmd === "upsert_clinic_profile")).toHaveLength(1));
    expect(bridge.calls.find((c) => c.cmd === "upsert_clinic_profile")!.args).toEqual({
      data: { clinic_name: "", clinic_phone: "555-0142" },
      base: { clinic_name: "Jade Clinic", clinic_phone: null },
    });
  });

  it("sends a second change of a field with the first save as its base", async () => {
    const bridge = host(storedProfile);
    openSettings();
    await screen.findByText("Clinic Information");
    for (const phone of ["555-0142", "555-0177"]) {
      fireEvent.change(input("clinic_phone"), { target: { value: phone } });
      fireEvent.click(screen.getByText("Save"));
      await screen.findByText("Settings saved");
    }
    expect(bridge.calls.filter((c) => c.cmd === "upsert_clinic_profile").map((c) => c.args)).toEqual([
      { data: { clinic_phone: "555-0142" }, base: { clinic_phone: null } },
      { data: { clinic_phone: "555-0177" }, base: { clinic_phone: "555-0142" } },
    ]);
  });

  it.each([
    ["Keep mine", "555-0142", { data: { clinic_phone: "555-0142", tax_id: "12-3" }, base: { clinic_phone: "555-0199", tax_id: null } }],
    ["Take theirs", "555-0199", { data: { tax_id: "12-3" }, base: { tax_id: null } }],
  ])("asks about a field another seat saved meanwhile; %s", async (choice, phone, second) => {
    let refused = false;
    const bridge = host(storedProfile, () => {
      if (refused) return storedProfile;
      refused = true;
      throw conflictFailure("clinic_profile", "default", ["clinic_phone", null, "555-0199", "555-0142"]);
    });
    openSettings();
    await screen.findByText("Clinic Information");
    fireEvent.change(input("clinic_phone"), { target: { value: "555-0142" } });
    fireEvent.change(input("tax_id"), { target: { value: "12-3" } });
    fireEvent.click(screen.getByText("Save"));
    const question = await screen.findByRole("alertdialog", { name: "Changed on another computer" });
    expect(question.textContent).toContain("555-0199");
    expect(screen.queryByText("Settings saved")).toBeNull();
    fireEvent.click(within(question).getByRole("button", { name: choice }));
    await screen.findByText("Settings saved");
    expect(input("clinic_phone").value).toBe(phone);
    expect(bridge.calls.filter((c) => c.cmd === "upsert_clinic_profile").map((c) => c.args)[1]).toEqual(second);
  });

  it("welcomes a clinic led here on its first run, and no one else", async () => {
    host(null);
    openSettings({ firstRun: true });
    expect(await screen.findByText("Welcome to Velmora")).toBeTruthy();
    cleanup();
    openSettings();
    await screen.findByText("Clinic Information");
    expect(screen.queryByText("Welcome to Velmora")).toBeNull();
  });

  it("offers a new computer the restore from an archive, ready for the archive's path", async () => {
    host(null);
    openSettings({ firstRun: true });
    fireEvent.click(await screen.findByText("Moving from another computer? Restore a practice from an archive"));
    expect(document.activeElement?.getAttribute("name")).toBe("archivePath");
  });

  it("takes the notice away after three seconds", async () => {
    host(null);
    openSettings();
    await screen.findByText("Clinic Information");
    vi.useFakeTimers();
    await act(async () => fireEvent.click(screen.getByText("Save")));
    expect(screen.getByRole("status").textContent).toBe("Settings saved");
    act(() => vi.advanceTimersByTime(2999));
    expect(screen.queryByRole("status")).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("alerts \"Error\" for a host failure and keeps the form", async () => {
    host(storedProfile, () => {
      throw "attempt to write a readonly database";
    });
    const alert = vi.fn();
    vi.stubGlobal("alert", alert);
    openSettings();
    await screen.findByText("Clinic Information");
    fireEvent.change(input("clinic_name"), { target: { value: "Spring Clinic" } });
    await act(async () => fireEvent.click(screen.getByText("Save")));
    expect(alert).toHaveBeenCalledWith("Error");
    expect(input("clinic_name").value).toBe("Spring Clinic");
    expect(screen.queryByRole("status")).toBeNull();
    expect(screen.getByText("Save")).toBeDefined();
  });

  it("falls back to empty fields and the built-in rows when the profile cannot be read", async () => {
    installFakeBridge({
      get_clinic_profile: () => {
        throw "no such table: clinic_profile";
      },
    });
    openSettings();
    await screen.findByText("Clinic Information");
    expect(input("clinic_name").value).toBe("");
    expect(rows()).toHaveLength(2);
  });
});
