import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { ClaimFileInfo } from "../host/records";
import { type FakeBridge, installFakeBridge } from "../testing/fake-bridge";
import { ClaimFilesScreen } from "./claim-files-screen";

const claim: ClaimFileInfo = {
  filename: "837P_Mary_Ann_O_Neil_20250304.x12",
  path: "/data/claims/p1/837P_Mary_Ann_O_Neil_20250304.x12",
  size_bytes: 1536,
  created_at: 1_741_079_220,
};
const report: ClaimFileInfo = { ...claim, filename: "report.pdf", path: "/data/claims/p1/report.pdf", size_bytes: 1023 };

function host(files: ClaimFileInfo[] | null, deleteFails = false): FakeBridge {
  return installFakeBridge({
    list_claim_files: () => {
      if (!files) throw "Permission denied";
      return files;
    },
    get_patient: () => ({ id: "p1", name: "Mary Ann O'Neil" }),
    delete_claim_file: () => {
      if (deleteFails) throw "Read-only file system";
      return null;
    },
    open_claim_folder: () => null,
  });
}

function open(query = "?patientId=p1") {
  render(
    <MemoryRouter initialEntries={[`/claim/files${query}`]}>
      <ClaimFilesScreen />
    </MemoryRouter>,
  );
}

const names = () => [...document.querySelectorAll(".claim-files__file code")].map((c) => c.textContent);

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.webkit;
});

describe("claim files screen", () => {
  it("lists the files with their size and time under the folder bar", async () => {
    const bridge = host([claim, report]);
    open();
    expect(await screen.findByText("2 files")).toBeTruthy();
    expect(screen.getByRole("link", { name: "Mary Ann O'Neil" }).getAttribute("href")).toBe("/patients/detail?id=p1");
    expect(document.querySelector(".claim-files__folder code")!.textContent).toBe("/data/claims/p1");
    expect(names()).toEqual([claim.filename, "report.pdf"]);
    expect(screen.getByText(new RegExp(`^1\\.5 KB · `))).toBeTruthy();
    expect(screen.getByText(new RegExp(`^1023 B · `))).toBeTruthy();
    fireEvent.click(screen.getByText("Open Folder"));
    expect(bridge.calls.at(-1)).toEqual({ cmd: "open_claim_folder", args: { patientId: "p1" } });
  });

  it("counts one file in the singular and none with the empty-list text", async () => {
    host([claim]);
    open();
    expect(await screen.findByText("1 file")).toBeTruthy();
    cleanup();
    host([]);
    open();
    expect(await screen.findByText("0 files")).toBeTruthy();
    expect(screen.getByText("No claim files generated yet")).toBeTruthy();
    expect(document.querySelector(".claim-files__folder code")!.textContent).toBe("");
  });

  it("shows a folder that cannot be read as an empty list", async () => {
    host(null);
    open();
    expect(await screen.findByText("No claim files generated yet")).toBeTruthy();
  });

  it("says File created for four seconds after a claim was written", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    host([claim]);
    open(`?patientId=p1&created=${encodeURIComponent(claim.filename)}`);
    expect(await screen.findByText("File created")).toBeTruthy();
    await act(async () => void (await vi.advanceTimersByTimeAsync(3900)));
    expect(screen.queryByText("File created")).toBeTruthy();
    await act(async () => void (await vi.advanceTimersByTimeAsync(200)));
    expect(screen.queryByText("File created")).toBeNull();
  });

  it("deletes a file after confirmation, and keeps it on Cancel or a failed deletion", async () => {
    const bridge = host([claim, report]);
    open();
    await screen.findByText("2 files");
    fireEvent.click(screen.getAllByText("Delete")[0]);
    expect(screen.getByText("Delete this file?")).toBeTruthy();
    fireEvent.click(screen.getByText("Cancel"));
    expect(names()).toHaveLength(2);
    expect(bridge.calls.some((c) => c.cmd === "delete_claim_file")).toBe(false);

    fireEvent.click(screen.getAllByText("Delete")[1]);
    fireEvent.click(screen.getByText("Confirm"));
    await waitFor(() => expect(names()).toEqual([claim.filename]));
    expect(bridge.calls.at(-1)).toEqual({ cmd: "delete_claim_file", args: { patientId: "p1", filename: "report.pdf" } });
    expect(screen.getByText("1 file")).toBeTruthy();
    expect(bridge.calls.filter((c) => c.cmd === "list_claim_files")).toHaveLength(1);

    cleanup();
    host([claim], true);
    open();
    await screen.findByText("1 file");
    fireEvent.click(screen.getByText("Delete"));
    fireEvent.click(screen.getByText("Confirm"));
    await waitFor(() => expect(screen.queryByText("Delete this file?")).toBeNull());
    expect(names()).toEqual([claim.filename]);
  });

  it("asks for nothing without a patient", () => {
    const bridge = host([claim]);
    open("");
    expect(screen.getByText("Missing patient ID")).toBeTruthy();
    expect(bridge.calls).toEqual([]);
  });
});
