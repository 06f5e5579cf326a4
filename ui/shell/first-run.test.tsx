import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import type { ClinicProfile } from "../host/records";
import { type FakeBridge, installFakeBridge } from "../testing/fake-bridge";
import { FIRST_RUN_KEY, profileIsEmpty, useFirstRunLead } from "./first-run";

const blank = {
  id: "default",
  updated_at: "2026-01-01T00:00:00+00:00",
  clinic_name: "",
  clinic_address: null,
  clinic_address_street: " ",
  npi_number: null,
  default_cpt_codes: '[{"code":"97810","units":1,"fee":80}]',
} as unknown as ClinicProfile;

describe("profileIsEmpty", () => {
  it.each([
    ["no profile", null, true],
    ["blank fields and the default codes", blank, true],
    ["a clinic name", { ...blank, clinic_name: "Jade Clinic" }, false],
    ["an NPI alone", { ...blank, npi_number: "1234567893" }, false],
  ])("%s → %s", (_, profile, empty) => {
    expect(profileIsEmpty(profile)).toBe(empty);
  });
});

function Screen() {
  useFirstRunLead();
  const { pathname, state } = useLocation();
  return <p data-testid="where">{`${pathname} ${JSON.stringify(state)}`}</p>;
}

function open() {
  render(
    <MemoryRouter initialEntries={["/patients"]}>
      <Routes>
        <Route path="*" element={<Screen />} />
      </Routes>
    </MemoryRouter>,
  );
}

const where = () => screen.getByTestId("where").textContent;
let profile: () => unknown;
let bridge: FakeBridge;

describe("useFirstRunLead", () => {
  beforeEach(() => {
    localStorage.clear();
    bridge = installFakeBridge({ get_clinic_profile: () => profile() });
  });
  afterEach(() => {
    cleanup();
    bridge.uninstall();
  });

  it("leads a clinic without particulars to the settings once, and never asks again", async () => {
    profile = () => null;
    open();
    await waitFor(() => expect(where()).toBe('/settings {"firstRun":true}'));
    cleanup();
    open();
    expect(where()).toBe("/patients null");
    expect(bridge.calls.filter((c) => c.cmd === "get_clinic_profile")).toHaveLength(1);
  });

  it("leaves a clinic with a profile where it is, and remembers that it looked", async () => {
    profile = () => ({ ...blank, clinic_name: "Jade Clinic" });
    open();
    await waitFor(() => expect(localStorage.getItem(FIRST_RUN_KEY)).toBe("1"));
    expect(where()).toBe("/patients null");
  });

  it("asks again on the next start when the profile cannot be read", async () => {
    profile = () => {
      throw "database is locked";
    };
    open();
    await waitFor(() => expect(bridge.calls).toHaveLength(1));
    expect(where()).toBe("/patients null");
    expect(localStorage.getItem(FIRST_RUN_KEY)).toBeNull();
  });
});
