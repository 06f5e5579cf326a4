import { cleanup, render, screen } from "@testing-library/react";
import { RouterProvider, createMemoryRouter } from "react-router-dom";
import { afterEach, describe, expect, it } from "vitest";

import { installFakeBridge } from "../testing/fake-bridge";
import { appRoutes } from "./app-routes";

function renderAt(path: string) {
  const router = createMemoryRouter(appRoutes, { initialEntries: [path] });
  render(<RouterProvider router={router} />);
  return router;
}

describe("app routes", () => {
  afterEach(() => {
    cleanup();
    delete window.webkit;
  });

  it.each(["/", "/index.html"])(
    "redirects %s to the patient list, replacing the history entry",
    async (start) => {
      installFakeBridge({ get_patient_count: () => 0 });
      const router = renderAt(start);
      await screen.findByTestId("start-page");
      expect(router.state.location.pathname).toBe("/patients");
      expect(router.state.historyAction).toBe("REPLACE");
    },
  );

  it("shows the host's patient count on a deep route", async () => {
    installFakeBridge({ get_patient_count: () => 3 });
    renderAt("/patients/detail?id=p-1");
    expect(await screen.findByTestId("host-status")).toHaveProperty(
      "textContent",
      "Patients on record: 3",
    );
    expect(screen.getByText("/patients/detail")).toBeDefined();
  });

  it("shows the host's error string in the error box", async () => {
    installFakeBridge({
      get_patient_count: () => {
        throw "database is locked";
      },
    });
    renderAt("/schedule");
    const status = await screen.findByTestId("host-status");
    expect(status.textContent).toBe("database is locked");
    expect(status.className).toBe("error-box");
  });
});
