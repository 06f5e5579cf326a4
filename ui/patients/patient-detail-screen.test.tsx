import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import type { Patient } from "../host/records";
import { type FakeBridge, installFakeBridge } from "../testing/fake-bridge";
import { type FakeCloud, installFakeCloud } from "../testing/fake-cloud-fetch";
import { PatientDetailScreen } from "./patient-detail-screen";

let bridge: FakeBridge;
let cloud: FakeCloud;
let stored: Record<string, Partial<Patient>>;

beforeEach(() => {
  stored = { "p-1": { id: "p-1", name: "Lan Wei", first_name: "Lan", last_name: "Wei" } };
  bridge = installFakeBridge({
    get_patient: ({ id }) => stored[id as string] ?? null,
    update_patient: ({ id, data }) => {
      stored[id as string] = { ...stored[id as string], ...(data as object) };
      return true;
    },
  });
  cloud = installFakeCloud({ "GET /insurers/": () => [] });
});

afterEach(() => {
  cleanup();
  cloud.restore();
  delete window.webkit;
});

const open = (search: string) =>
  render(
    <MemoryRouter initialEntries={[`/patients/detail${search}`]}>
      <Routes>
        <Route path="/patients/detail" element={<PatientDetailScreen />} />
      </Routes>
    </MemoryRouter>,
  );

describe("PatientDetailScreen", () => {
  it("names the patient of the query", async () => {
    open("?id=p-1");
    expect((await screen.findByTestId("patient-name")).textContent).toBe("Lan Wei");
    expect(bridge.calls).toEqual([{ cmd: "get_patient", args: { id: "p-1" } }]);
  });

  it("says so when there is no such patient", async () => {
    open("?id=nobody");
    expect(await screen.findByText("Patient not found")).toBeTruthy();
  });

  it("edits the patient through the form and shows the stored result", async () => {
    open("?id=p-1");
    fireEvent.click(await screen.findByRole("button", { name: "Edit" }));
    fireEvent.change(document.querySelector('[name="first_name"]')!, { target: { value: "Lanying" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.getByTestId("patient-name").textContent).toBe("Lanying Wei"));
    expect(screen.queryByRole("form")).toBeNull();
    expect(bridge.calls.find((c) => c.cmd === "update_patient")?.args).toEqual({
      id: "p-1",
      data: { name: "Lanying Wei", first_name: "Lanying", last_name: "Wei" },
    });
  });
});
