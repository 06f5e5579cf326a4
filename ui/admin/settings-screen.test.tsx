import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, describe, expect, it, vi } from "vitest";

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
