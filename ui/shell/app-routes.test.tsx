import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, RouterProvider, createMemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { apiClient } from "../cloud/client";
import { installFakeBridge } from "../testing/fake-bridge";
import { failure, installFakeCloud } from "../testing/fake-cloud-fetch";
import { appRoutes, preloadSignedInScreen } from "./app-routes";
import { checkSignInEarly } from "./connection";
import { FIRST_RUN_KEY } from "./first-run";
import { preloadScreen } from "./screen-preload";

const me = { name: "Lan Wei", email: "lan@example.com", is_verified: true, tier: "standard", balance: 42.5 };

function host(token: string | null) {
  return installFakeBridge({
    get_auth_token: () => token,
    clear_auth_token: () => null,
    list_patient_summaries: () => [],
    list_next_sessions: () => [],
    get_clinic_profile: () => null,
  });
}

async function renderAt(path: string) {
  await apiClient.loadToken();
  const router = createMemoryRouter(appRoutes, { initialEntries: [path] });
  const view = render(<RouterProvider router={router} />);
  return { router, view };
}

describe("app routes", () => {
  beforeEach(() => {
    localStorage.clear();
    // Past a new clinic's one-time lead to the settings, which would take every route there.
    localStorage.setItem(FIRST_RUN_KEY, "1");
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    delete window.webkit;
  });

  it("draws a screen whose code was fetched ahead in the same drawing, and one not fetched after its code came", async () => {
    host("good");
    const screenAt = (path: string) =>
      render(<MemoryRouter initialEntries={["/patients/detail?id=p1"]}>{appRoutes[1].children!.find((r) => r.path === path)!.element}</MemoryRouter>);
    const detail = screenAt("patients/detail");
    expect(detail.container.innerHTML).toBe("");
    await waitFor(() => expect(detail.container.querySelector(".patient-detail")).not.toBeNull());
    detail.unmount();
    // The home screen, never shown: fetched ahead, it is drawn by the render itself.
    await preloadScreen("home");
    const home = screenAt("home");
    expect(home.container.innerHTML).not.toBe("");
  });

  it.each([
    // The sidebar's month and the patients screen's two months of next sessions, and the roster.
    ["/index.html", "patient-list", ["list_next_sessions", "list_next_sessions", "list_patient_summaries"]],
    ["/settings", "settings", []],
  ])("at a start on %s with a stored sign-in, the guard takes the early check, and the screen and its lists come ahead", async (path, drawn, lists) => {
    const bridge = host("good");
    // The check is answered; the top bar's own read of the account stays on its way.
    let asked = 0;
    const cloud = installFakeCloud({
      "GET /auth/me": () => (asked++ === 0 ? me : new Promise<never>(() => {})),
      "GET /clinic/profile": () => null,
    });
    await apiClient.loadToken();
    checkSignInEarly(apiClient);
    await preloadSignedInScreen(path);
    expect(bridge.calls.map((c) => c.cmd).filter((cmd) => cmd.startsWith("list_")).sort()).toEqual(lists);
    // Fetched ahead, the frame and the screen are drawn as soon as the guard has its answer.
    const router = createMemoryRouter(appRoutes, { initialEntries: [path === "/index.html" ? "/" : path] });
    render(<RouterProvider router={router} />);
    await waitFor(() => expect(document.querySelector(`.${drawn}`)).not.toBeNull());
    // The early check serves the guard; the other read is the top bar's, which meanwhile names
    // the account the check found.
    expect(cloud.requests.filter((r) => r.path === "/auth/me")).toHaveLength(2);
    expect(screen.getByTestId("user-block").textContent).toContain(me.name);
  });

  it("with no stored token goes to the sign-in screen without asking the service", async () => {
    host(null);
    const cloud = installFakeCloud({});
    const { router } = await renderAt("/schedule");
    await screen.findByText("Sign in to Velmora");
    expect(router.state.location.pathname).toBe("/login");
    expect(router.state.historyAction).toBe("REPLACE");
    expect(cloud.requests).toEqual([]);
  });

  it("discards a token the service refuses and shows the sign-in screen", async () => {
    const bridge = host("stale");
    installFakeCloud({ "GET /auth/me": () => failure(401, "Invalid token") });
    const { router } = await renderAt("/patients");
    expect(screen.getByText("Loading...")).toBeDefined();
    await screen.findByText("Sign in to Velmora");
    expect(router.state.location.pathname).toBe("/login");
    expect(bridge.calls.map((c) => c.cmd)).toContain("clear_auth_token");
    expect(apiClient.getToken()).toBeNull();
  });

  describe("when the check gets no answer", () => {
    const banner = "Working offline — the Velmora service cannot be reached. Your records are here; AI, reference and insurer features return when the connection does.";

    /** The window regains the network, once the effects of the last drawing (the guard's listener) have run. */
    async function regainNetwork() {
      await act(async () => {});
      act(() => void window.dispatchEvent(new Event("online")));
    }

    /** The service's answer to /auth/me, switched by the test; "none" refuses the connection. */
    function switchableService() {
      const service = { answer: "none" as "none" | "me" | "refuse" };
      const cloud = installFakeCloud({
        "GET /auth/me": () => {
          if (service.answer === "none") throw new TypeError("Load failed");
          return service.answer === "me" ? me : failure(401, "Invalid token");
        },
      });
      return { service, cloud };
    }

    it("opens the layout offline with the token kept, then leaves offline when the service is back", async () => {
      const bridge = host("good");
      const { service, cloud } = switchableService();
      const { router } = await renderAt("/patients");
      expect((await screen.findByRole("status")).textContent).toBe(banner);
      expect(router.state.location.pathname).toBe("/patients");
      expect(screen.queryByTestId("user-block")).toBeNull();
      expect(bridge.calls.map((c) => c.cmd)).not.toContain("clear_auth_token");
      expect(apiClient.getToken()).toBe("good");
      // The guard's read is sent twice (once more after the refused connection); the layout asks nothing while offline.
      expect(cloud.requests.map((r) => r.path)).toEqual(["/auth/me", "/auth/me"]);

      service.answer = "me";
      await regainNetwork();
      expect((await screen.findByTestId("user-block")).textContent).toBe("Lan WeiSTANDARD · 42.50");
      expect(screen.queryByRole("status")).toBeNull();
      expect(router.state.location.pathname).toBe("/patients");
    });

    it("goes offline when a call in mid-session gets no answer, and back when the service is", async () => {
      host("good");
      const { service } = switchableService();
      service.answer = "me";
      await renderAt("/patients");
      await screen.findByTestId("user-block");
      service.answer = "none";
      await act(async () => void (await apiClient.getMe().catch(() => null)));
      expect((await screen.findByRole("status")).textContent).toBe(banner);
      expect(screen.queryByTestId("user-block")).toBeNull();

      service.answer = "me";
      await regainNetwork();
      await screen.findByTestId("user-block");
      expect(screen.queryByRole("status")).toBeNull();
    });

    it("signs out when the service, back, refuses the token", async () => {
      const bridge = host("stale");
      const { service } = switchableService();
      const { router } = await renderAt("/schedule");
      await screen.findByRole("status");
      service.answer = "refuse";
      await regainNetwork();
      await screen.findByText("Sign in to Velmora");
      expect(router.state.location.pathname).toBe("/login");
      expect(bridge.calls.map((c) => c.cmd)).toContain("clear_auth_token");
    });
  });

  it("opens / at the patient list, replacing the history entry, with the user in the top bar", async () => {
    host("good");
    installFakeCloud({ "GET /auth/me": () => me });
    const { router } = await renderAt("/");
    expect((await screen.findByTestId("user-block")).textContent).toBe("Lan WeiSTANDARD · 42.50");
    expect(router.state.location.pathname).toBe("/patients");
    expect(router.state.historyAction).toBe("REPLACE");
  });

  it.each([
    "/home",
    "/patients",
    "/patients/detail?id=p1",
    "/patients/p1/visits",
    "/patients/p1/visits/new",
    "/patients/p1/visits/v1",
    "/consultation?patient_id=p1",
    "/schedule",
    "/knowledge",
    "/herbs",
    "/formulas",
    "/acupoints",
    "/analytics",
    "/classics",
    "/account",
    "/settings",
    "/settings/activity",
    "/reports?visitId=v1&type=soap",
    "/claim?visitId=v1&patientId=p1",
    "/claim/files?patientId=p1",
    "/letters?visitId=v1&patientId=p1&type=appeal",
  ])("draws %s inside the layout", async (path) => {
    host("good");
    installFakeCloud({ "GET /auth/me": () => me });
    const { router } = await renderAt(path);
    await screen.findByTestId("user-block");
    expect(document.querySelector(".layout > .top-bar")).not.toBeNull();
    // Screens arrive in chunks of their own, a moment after the layout.
    await waitFor(() => expect(document.querySelector(".layout .layout__content")?.childElementCount).toBeGreaterThan(0));
    expect(router.state.location.pathname + router.state.location.search).toBe(path);
  });

  it("shows nothing at all for a path outside the table", async () => {
    host("good");
    const cloud = installFakeCloud({ "GET /auth/me": () => me });
    const { view } = await renderAt("/no/such/screen");
    await waitFor(() => expect(view.container.innerHTML).toBe(""));
    expect(cloud.requests).toEqual([]);
  });
});
