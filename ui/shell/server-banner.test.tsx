import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { invokeCommand } from "../host/bridge";
import { localisation } from "../i18n/i18n";
import { installFakeBridge } from "../testing/fake-bridge";
import { SERVER_RETRY_MS, ServerBanner } from "./server-banner";

describe("the clinic server banner", () => {
  afterEach(() => {
    cleanup();
    delete window.webkit;
    vi.useRealTimers();
    localisation().setLocale("en");
  });

  it("shows from a command that could not reach the server until one that could, asking meanwhile by itself", async () => {
    vi.useFakeTimers();
    let away = true;
    const bridge = installFakeBridge({
      get_patient: () => {
        throw new Error("The clinic server cannot be reached");
      },
      list_visits: () => {
        throw new Error("no such table: visits");
      },
      get_patient_count: () => {
        if (away) throw new Error("The clinic server cannot be reached");
        return 3;
      },
      // Answered from what the seat heard, without the practice's connection.
      get_data_version: () => null,
      test_clinic_server: () => {
        throw new Error("The clinic server cannot be reached (timeout expired)");
      },
    });
    render(<ServerBanner />);
    expect(screen.queryByRole("alert")).toBeNull();
    // Another failure says nothing about the server, nor does a test of another one.
    await act(() => invokeCommand("list_visits", { patientId: "p" }).catch(() => {}));
    await act(() => invokeCommand("test_clinic_server", { server: { host: "db.lan", port: null, name: null, user: null, caCertificate: null } }).catch(() => {}));
    expect(screen.queryByRole("alert")).toBeNull();

    await act(() => invokeCommand("get_patient", { id: "p" }).catch(() => {}));
    expect(screen.getByRole("alert").textContent).toBe(
      "The clinic server cannot be reached. Nothing is saved until it answers again; Velmora keeps trying.",
    );
    // A command answered without the server does not take the banner away.
    await act(() => invokeCommand("get_data_version"));
    act(() => localisation().setLocale("zh"));
    expect(screen.getByRole("alert").textContent).toContain("无法连接诊所服务器");

    await act(async () => vi.advanceTimersByTimeAsync(SERVER_RETRY_MS));
    expect(bridge.calls.filter((call) => call.cmd === "get_patient_count")).toHaveLength(1);
    expect(screen.getByRole("alert")).toBeTruthy();
    away = false;
    await act(async () => vi.advanceTimersByTimeAsync(SERVER_RETRY_MS));
    expect(screen.queryByRole("alert")).toBeNull();
    // Once back, nothing more is asked.
    await act(async () => vi.advanceTimersByTimeAsync(3 * SERVER_RETRY_MS));
    expect(bridge.calls.filter((call) => call.cmd === "get_patient_count")).toHaveLength(2);
  });
});
