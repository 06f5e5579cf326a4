import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { RouterProvider, createMemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ORDINARY_DEADLINE_MS } from "../cloud/api-client";
import { apiClient } from "../cloud/client";
import { localisation } from "../i18n/i18n";
import { installFakeBridge } from "../testing/fake-bridge";
import { failure, installFakeCloud } from "../testing/fake-cloud-fetch";
import { LoginScreen } from "./login-screen";

let bridge: ReturnType<typeof installFakeBridge>;

function renderLogin() {
  const router = createMemoryRouter(
    [
      { path: "/login", element: <LoginScreen /> },
      { path: "/patients", element: <p>patient list</p> },
    ],
    { initialEntries: ["/login"] },
  );
  render(<RouterProvider router={router} />);
  return router;
}

const type = (placeholder: string, value: string) =>
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });

describe("sign-in screen", () => {
  beforeEach(async () => {
    bridge = installFakeBridge({
      get_auth_token: () => null,
      set_auth_token: () => null,
      open_url: () => null,
    });
    await apiClient.loadToken();
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    delete window.webkit;
    act(() => localisation().setLocale("en"));
  });

  it("signs in, stores the token in the keyring and enters the patient list", async () => {
    const cloud = installFakeCloud({ "POST /auth/login": () => ({ access_token: "t-1" }) });
    const router = renderLogin();
    type("Email", "lan@example.com");
    type("Password", "1234567");
    fireEvent.click(screen.getByRole("button", { name: "Log In" }));
    await screen.findByText("patient list");
    expect(cloud.requests.map((r) => [r.path, r.body])).toEqual([
      ["/auth/login", { email: "lan@example.com", password: "1234567" }],
    ]);
    expect(bridge.calls).toContainEqual({ cmd: "set_auth_token", args: { token: "t-1" } });
    expect(router.state.historyAction).toBe("REPLACE");
  });

  it("shows the service's refusal, keeps the form, and sends one request for a double press", async () => {
    let answer: (reply: Response) => void = () => {};
    const cloud = installFakeCloud({
      "POST /auth/login": () => new Promise((resolve) => (answer = resolve)),
    });
    renderLogin();
    type("Email", "lan@example.com");
    type("Password", "wrong-password");
    const submit = screen.getByRole("button", { name: "Log In" });
    fireEvent.click(submit);
    fireEvent.click(submit);
    expect(submit.textContent).toBe("...");
    expect((submit as HTMLButtonElement).disabled).toBe(true);
    await act(async () => answer(failure(401, "Incorrect email or password")));
    expect((await screen.findByRole("alert")).textContent).toBe("Incorrect email or password");
    expect(cloud.requests).toHaveLength(1);
    expect((screen.getByPlaceholderText("Email") as HTMLInputElement).value).toBe("lan@example.com");
    expect(submit.textContent).toBe("Log In");
  });

  it("ends a sign-in the service never answers at the deadline: the message, the form kept, the button back", async () => {
    vi.useFakeTimers();
    try {
      const cloud = installFakeCloud({ "POST /auth/login": () => new Promise(() => {}) });
      renderLogin();
      type("Email", "lan@example.com");
      type("Password", "jade-pulse-42");
      const submit = screen.getByRole("button", { name: "Log In" }) as HTMLButtonElement;
      fireEvent.click(submit);
      await act(() => vi.advanceTimersByTimeAsync(ORDINARY_DEADLINE_MS - 1));
      expect([submit.textContent, submit.disabled]).toEqual(["...", true]);
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(screen.getByRole("alert").textContent).toBe(
        "The Velmora service did not answer in time. Nothing was lost; try again.",
      );
      expect([submit.textContent, submit.disabled]).toEqual(["Log In", false]);
      expect((screen.getByPlaceholderText("Email") as HTMLInputElement).value).toBe("lan@example.com");
      expect(cloud.requests).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("says plainly, in the chosen language, when the service cannot be reached", async () => {
    vi.stubGlobal("fetch", () => Promise.reject(new TypeError("Load failed")));
    renderLogin();
    fireEvent.click(screen.getByTitle("简体中文"));
    type("邮箱", "lan@example.com");
    type("密码", "jade-pulse-42");
    fireEvent.submit(screen.getByTestId("login-form"));
    expect((await screen.findByRole("alert")).textContent).toBe("无法连接 Velmora 服务，请检查网络连接。");
  });

  it("keeps the e-mail and clears the error when switching to Sign Up", async () => {
    installFakeCloud({ "POST /auth/login": () => new Response("<html>", { status: 500 }) });
    renderLogin();
    type("Email", "lan@example.com");
    type("Password", "x");
    fireEvent.click(screen.getByRole("button", { name: "Log In" }));
    expect((await screen.findByRole("alert")).textContent).toBe("API error: 500");
    fireEvent.click(screen.getByRole("tab", { name: "Sign Up" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect((screen.getByPlaceholderText("Email") as HTMLInputElement).value).toBe("lan@example.com");
    expect(screen.getByPlaceholderText("Full Name")).toBeDefined();
  });

  // jsdom does not apply minlength to typed values; the journey in the real web view does.
  it("leaves the checks of the registration form to the web view's own validation", () => {
    const cloud = installFakeCloud({});
    renderLogin();
    fireEvent.click(screen.getByRole("tab", { name: "Sign Up" }));
    const password = screen.getByPlaceholderText("Password") as HTMLInputElement;
    expect([password.required, password.minLength, password.type]).toEqual([true, 8, "password"]);
    expect(screen.queryByLabelText("Show password")).toBeNull();
    expect((screen.getByPlaceholderText("Email") as HTMLInputElement).type).toBe("email");
    type("Email", "lan@example.com");
    type("Password", "12345678");
    fireEvent.click(screen.getByRole("button", { name: "Create Account" }));
    expect(cloud.requests).toEqual([]);
  });

  it("registers then signs in; a failed sign-in after registration stays on Sign Up with its error", async () => {
    const cloud = installFakeCloud({
      "POST /auth/register": () => new Response(JSON.stringify({ id: 1 }), { status: 201 }),
      "POST /auth/login": () => failure(503, "Sign-in is down"),
    });
    renderLogin();
    fireEvent.click(screen.getByRole("tab", { name: "Sign Up" }));
    type("Full Name", "Lan Wei");
    type("Email", "lan@example.com");
    type("Password", "12345678");
    fireEvent.submit(screen.getByTestId("signup-form"));
    expect((await screen.findByRole("alert")).textContent).toBe("Sign-in is down");
    expect(cloud.requests.map((r) => [r.path, r.body])).toEqual([
      ["/auth/register", { email: "lan@example.com", password: "12345678", name: "Lan Wei" }],
      ["/auth/login", { email: "lan@example.com", password: "12345678" }],
    ]);
    expect(screen.getByRole("tab", { name: "Sign Up" }).getAttribute("aria-selected")).toBe("true");
  });

  it("toggles the password between hidden and shown with the eye button", () => {
    installFakeCloud({});
    renderLogin();
    const password = screen.getByPlaceholderText("Password") as HTMLInputElement;
    expect(password.type).toBe("password");
    fireEvent.click(screen.getByLabelText("Show password"));
    expect(password.type).toBe("text");
    fireEvent.click(screen.getByLabelText("Hide password"));
    expect(password.type).toBe("password");
  });

  it("opens the web site through the host and then shows the note", async () => {
    installFakeCloud({});
    renderLogin();
    fireEvent.click(screen.getByRole("button", { name: "Continue with Google" }));
    await screen.findByText(/Google sign-in is available on the web only/);
    expect(bridge.calls).toContainEqual({ cmd: "open_url", args: { url: "https://velmora.example/en" } });
  });

  it("falls back to a new window when the host cannot open the address", async () => {
    installFakeCloud({});
    bridge.uninstall();
    const open = vi.fn(() => null);
    vi.stubGlobal("open", open);
    renderLogin();
    fireEvent.click(screen.getByRole("button", { name: "Continue with Google" }));
    await screen.findByText(/Google sign-in is available on the web only/);
    expect(open).toHaveBeenCalledWith("https://velmora.example/en", "_blank");
  });

  it("switches language from its own switch, motto included", async () => {
    installFakeCloud({});
    renderLogin();
    expect(screen.getByText("Classical Diagnosis, AI-assisted")).toBeDefined();
    fireEvent.click(screen.getByTitle("简体中文"));
    expect(screen.getByText("登录到Velmora")).toBeDefined();
    expect(screen.getByText("融合传统辨证与现代智能")).toBeDefined();
    expect(document.documentElement.lang).toBe("zh-CN");
  });

  it("goes straight to the patient list with a token the service accepts", async () => {
    bridge = installFakeBridge({ get_auth_token: () => "good" });
    await apiClient.loadToken();
    installFakeCloud({ "GET /auth/me": () => ({ name: "Lan", tier: "free", balance: 0 }) });
    const router = renderLogin();
    await screen.findByText("patient list");
    expect(router.state.historyAction).toBe("REPLACE");
  });
});
