// The dialog against the real stand-in service and its seed data, over loopback HTTP.

import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { type FakeBridge, installFakeBridge } from "../testing/fake-bridge";
import { type StandInCloud, standInBuilt, startStandInCloud } from "../testing/stand-in-cloud.mjs";

let cloud: StandInCloud;
let bridge: FakeBridge;
let Dialog: typeof import("./reference-detail-dialog").ReferenceDetailDialog;

describe.skipIf(!standInBuilt)("ReferenceDetailDialog against the stand-in cloud", () => {
  beforeAll(async () => {
    cloud = await startStandInCloud();
    // The client reads its address when first loaded, so the page configuration comes first.
    window.__VELMORA_CONFIG__ = { apiBaseUrl: cloud.apiBaseUrl };
    bridge = installFakeBridge({ get_auth_token: () => cloud.token });
    await (await import("../cloud/client")).apiClient.loadToken();
    Dialog = (await import("./reference-detail-dialog")).ReferenceDetailDialog;
  });
  afterEach(cleanup);
  afterAll(() => {
    bridge?.uninstall();
    cloud?.stop();
  });

  it("opened for Zusanli (足三里) shows 足三里 and its Needling tab", async () => {
    render(<Dialog kind="acupoint" name="Zusanli (足三里)" onClose={() => {}} />);
    expect(await screen.findByRole("heading", { name: "Leg Three Miles" }, { timeout: 5000 })).toBeTruthy();
    expect(screen.getByText("· 足三里")).toBeTruthy();
    expect(screen.getByText("ST36", { selector: ".kn-pill" })).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "Needling" }));
    expect(screen.getByText("Needling method")).toBeTruthy();
  });
});
