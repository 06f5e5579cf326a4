import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import type { ClinicServerState, ServerEntry } from "../host/records";
import { localisation } from "../i18n/i18n";
import type { LoadState } from "../shell/use-load";
import { installFakeBridge } from "../testing/fake-bridge";
import { ClinicServerCard } from "./clinic-server-card";

const server: ServerEntry = {
  host: "clinic-server.lan",
  port: 5432,
  name: "velmora",
  user: "anna",
  caCertificate: "/etc/velmora/clinic-ca.crt",
};
const onFile: ClinicServerState = { in_use: null, configured: null, from_environment: false };

function ready(value: ClinicServerState): LoadState<ClinicServerState> {
  return { status: "ready", value };
}

function type(name: string, value: string) {
  fireEvent.change(document.querySelector(`[name="${name}"]`)!, { target: { value } });
}

function fillIn() {
  type("server-host", server.host!);
  type("server-user", server.user!);
  type("server-password", "s3cret");
  type("server-caCertificate", server.caCertificate!);
}

const button = (name: string) => screen.getByRole("button", { name });

describe("clinic server card", () => {
  afterEach(() => {
    cleanup();
    delete window.webkit;
    localisation().setLocale("en");
  });

  it("keeps a server only after a test of exactly these details passed", async () => {
    const bridge = installFakeBridge({
      test_clinic_server: () => ({ encrypted: true, ready: true }),
      use_clinic_server: () => ({ in_use: null, configured: server, from_environment: false }),
    });
    render(<ClinicServerCard server={ready(onFile)} />);
    expect(screen.getByTestId("server-in-use").textContent).toBe("This computer: the practice file in the data folder");
    fillIn();
    expect(button("Use this server")).toHaveProperty("disabled", true);

    fireEvent.click(button("Test connection"));
    await screen.findByText("Connected over verified TLS; the practice on the server is ready.");
    expect(bridge.calls.at(-1)).toEqual({ cmd: "test_clinic_server", args: { server, password: "s3cret" } });
    // A change after the test asks for another.
    type("server-port", "5433");
    expect(button("Use this server")).toHaveProperty("disabled", true);
    type("server-port", "5432");
    fireEvent.click(button("Test connection"));
    await screen.findByText("Connected over verified TLS; the practice on the server is ready.");

    fireEvent.click(button("Use this server"));
    await screen.findByText("Saved. Close Velmora and open it again to switch.");
    expect(bridge.calls.at(-1)).toEqual({ cmd: "use_clinic_server", args: { server, password: "s3cret" } });
    expect(screen.getByText("From the next start: anna on clinic-server.lan:5432, database velmora. Close Velmora and open it again to switch.")).toBeTruthy();
    // The password is not kept in the page once it is in the keyring.
    expect((document.querySelector('[name="server-password"]') as HTMLInputElement).value).toBe("");
  });

  it("says a failed test in the interface's language, with the server's own words below", async () => {
    localisation().setLocale("zh");
    const refusal = 'The clinic server did not accept this user name and password. (password authentication failed for user "anna")';
    installFakeBridge({
      test_clinic_server: () => {
        throw new Error(refusal);
      },
    });
    render(<ClinicServerCard server={ready(onFile)} />);
    fillIn();
    fireEvent.click(screen.getByRole("button", { name: "测试连接" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("诊所服务器不接受此用户名和密码。");
    expect(alert.textContent).toContain(refusal);
    expect(screen.getByRole("button", { name: "使用此服务器" })).toHaveProperty("disabled", true);
  });

  it("shows the server in use, tests it again with the kept password, and goes back to the file after asking", async () => {
    const bridge = installFakeBridge({
      test_clinic_server: () => ({ encrypted: true, ready: false }),
      use_clinic_server: () => ({ in_use: server, configured: null, from_environment: false }),
    });
    render(<ClinicServerCard server={ready({ in_use: server, configured: server, from_environment: false })} />);
    expect(screen.getByTestId("server-in-use").textContent).toBe("anna on clinic-server.lan:5432, database velmora");
    expect(document.querySelector('[name="server-password"]')!.getAttribute("placeholder")).toBe("Leave empty to use the kept password");

    fireEvent.click(button("Test connection"));
    await screen.findByText(/its tables are made when this seat first starts on it/);
    expect(bridge.calls.at(-1)?.args).toEqual({ server, password: null });

    fireEvent.click(button("Go back to this computer's file"));
    const question = screen.getByRole("alertdialog");
    fireEvent.click(within(question).getByText("Cancel"));
    expect(bridge.calls.some((call) => call.cmd === "use_clinic_server")).toBe(false);
    fireEvent.click(button("Go back to this computer's file"));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByText("Confirm"));
    await screen.findByText("Saved. Close Velmora and open it again to switch.");
    expect(bridge.calls.at(-1)).toEqual({ cmd: "use_clinic_server", args: { server: null } });
    expect(screen.getByText(/From the next start: This computer/)).toBeTruthy();
  });

  it("says when the environment names the server instead", () => {
    installFakeBridge({});
    render(<ClinicServerCard server={ready({ in_use: server, configured: null, from_environment: true })} />);
    expect(screen.getByText("VELMORA_DATABASE_URL is set on this computer and wins over the settings below.")).toBeTruthy();
    expect(screen.queryByText(/From the next start/)).toBeNull();
  });
});
