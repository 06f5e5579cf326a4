import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { Account, Transaction } from "../cloud/types";
import { installFakeBridge } from "../testing/fake-bridge";
import { type CloudAnswer, type FakeCloud, failure, heldAnswer, installFakeCloud } from "../testing/fake-cloud-fetch";
import { AccountScreen } from "./account-screen";

let cloud: FakeCloud | undefined;
afterEach(() => {
  cleanup();
  cloud?.restore();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  delete window.webkit;
});

const account: Account = { name: "Lan Wei", email: "lan@example.com", is_verified: false, tier: "standard", balance: 3 };

const entry = (id: number, amount: number, type: string, description: string): Transaction => ({
  id,
  amount,
  balance_after: 10 + amount,
  type,
  description,
  created_at: "2025-03-05T10:00:00+00:00",
});

const grants = [entry(1, 80, "purchase", "Credit pack"), entry(2, 10, "monthly_grant", "Monthly credit grant")];
const charges = [
  entry(3, -1, "diagnosis", "AI diagnosis: Liver qi stagnation"),
  entry(4, -0.5, "translation", "AI report refinement (soap)"),
  entry(5, -1, "letter", '=HYPERLINK("x") "appeal"'),
];

function accountScreen(routes: Record<string, CloudAnswer> = {}) {
  cloud = installFakeCloud({
    "GET /auth/me": () => account,
    "GET /billing/transactions": (request) => (request.params.get("limit") === "20" ? grants : charges),
    ...routes,
  });
  render(<AccountScreen />);
}

const usageRequests = () => cloud!.requests.filter((r) => r.path === "/billing/transactions" && r.params.get("limit") === "500");

describe("AccountScreen load", () => {
  it("shows the profile, tier, balance, costs and history from the two calls", async () => {
    accountScreen();
    expect(screen.getByText("Loading...")).toBeTruthy();
    await screen.findByText("Lan Wei");
    expect(cloud!.requests.map((r) => `${r.path}?${r.query}`)).toEqual([
      "/auth/me?null",
      "/billing/transactions?limit=20&type=monthly_grant%2Cpurchase%2Cadmin_grant%2Crefund",
    ]);
    expect(screen.getByText("Not verified").className).toBe("tone-warning");
    expect(screen.getByText("Standard $25/mo").className).toContain("tier-chip--standard");
    expect(screen.getByText("₵ 3.00")).toBeTruthy();

    const rows = screen.getAllByTestId("history-row");
    expect(rows.map((row) => row.firstElementChild!.textContent)).toEqual(["+80.00", "+10.00"]);
    expect(rows[0].firstElementChild!.className).toContain("tone-success");
    expect(within(rows[0]).getByText("Credit pack")).toBeTruthy();

    const costs = [...document.querySelectorAll(".admin-policy__costs li")].map((li) => li.textContent);
    expect(costs).toEqual([
      "AI Diagnosis₵ 1",
      "Tongue Photo Analysis₵ 1",
      "AI Report Refine₵ 0.5",
      "AI Letter₵ 1",
      "Knowledge SearchFree",
    ]);
  });

  it("shows a tier it does not know as it comes, on the neutral chip, and an empty history", async () => {
    accountScreen({
      "GET /auth/me": () => ({ ...account, tier: "clinic-plus", is_verified: true }),
      "GET /billing/transactions": () => [],
    });
    expect((await screen.findByText("clinic-plus")).className).toContain("tier-chip--neutral");
    expect(screen.getByText("✓").className).toBe("tone-success");
    expect(screen.getByText("No transactions yet")).toBeTruthy();
  });

  it("shows only the error when either call fails", async () => {
    accountScreen({ "GET /billing/transactions": () => failure(500, "Ledger offline") });
    await screen.findByText("Error: Ledger offline");
    expect(screen.queryByText("Profile")).toBeNull();
    expect(screen.queryByText("Lan Wei")).toBeNull();
  });

  it("says plainly, in place of the account, when the service cannot be reached", async () => {
    vi.stubGlobal("fetch", () => Promise.reject(new TypeError("Load failed")));
    render(<AccountScreen />);
    await screen.findByText("Cannot reach the Velmora service. Check the internet connection.");
    expect(screen.queryByText("Profile")).toBeNull();
  });

  it("opens the portal in the browser through the host, or in a window when the host cannot", async () => {
    const bridge = installFakeBridge({ open_url: () => null });
    const open = vi.fn();
    vi.stubGlobal("open", open);
    accountScreen();
    fireEvent.click(await screen.findByText(/Open Account Portal/));
    await act(async () => {});
    expect(bridge.calls).toEqual([{ cmd: "open_url", args: { url: "https://velmora.example/en/account" } }]);
    expect(open).not.toHaveBeenCalled();

    delete window.webkit;
    fireEvent.click(screen.getByText(/Open Account Portal/));
    await act(async () => {});
    expect(open).toHaveBeenCalledWith("https://velmora.example/en/account", "_blank");
  });
});

describe("AccountScreen usage details", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2025, 2, 31, 9, 0));
  });

  const open = async () => fireEvent.click(await screen.findByRole("button", { name: "Usage Details" }));

  it("opens on the month up to today, queries every charge type at once, and lists the charges", async () => {
    accountScreen();
    await open();
    expect((screen.getByLabelText("Start date") as HTMLInputElement).value).toBe("2025-03-03");
    expect((screen.getByLabelText("End date") as HTMLInputElement).value).toBe("2025-03-31");
    const rows = await screen.findAllByTestId("usage-row");
    expect(usageRequests().map((r) => r.query)).toEqual([
      "limit=500&type=diagnosis%2Ctongue_analysis%2Ctranslation%2Cletter%2Csearch&start_date=2025-03-03&end_date=2025-03-31",
    ]);
    expect(rows.map((row) => [...row.children].slice(0, 2).map((cell) => cell.textContent))).toEqual([
      ["-1.00", "AI Diagnosis"],
      ["-0.50", "AI Report Refine"],
      ["-1.00", "AI Letter"],
    ]);

    fireEvent.change(screen.getByLabelText("Start date"), { target: { value: "2025-01-01" } });
    fireEvent.click(screen.getByText("Query"));
    await act(async () => {});
    expect(usageRequests()[1].params.get("start_date")).toBe("2025-01-01");
  });

  it("keeps the list when a query fails and hides the download for an empty list", async () => {
    let answer: CloudAnswer = () => charges;
    accountScreen({ "GET /billing/transactions": (r) => (r.params.get("limit") === "20" ? grants : answer(r)) });
    await open();
    await screen.findAllByTestId("usage-row");
    answer = () => failure(500);
    fireEvent.click(screen.getByText("Query"));
    await act(async () => {});
    expect(screen.getAllByTestId("usage-row")).toHaveLength(3);
    expect(screen.queryByRole("alert")).toBeNull();

    answer = () => [];
    fireEvent.click(screen.getByText("Query"));
    await screen.findByText("No usage records in this period");
    expect(screen.queryByText("Download CSV")).toBeNull();
  });

  it("takes the answer of the latest query only", async () => {
    const first = heldAnswer<Transaction[]>();
    let answer: CloudAnswer = () => first.promise;
    accountScreen({ "GET /billing/transactions": (r) => (r.params.get("limit") === "20" ? grants : answer(r)) });
    await open();
    answer = () => [charges[0]];
    fireEvent.click(screen.getByText("Query"));
    await screen.findAllByTestId("usage-row");
    await act(async () => first.release(charges));
    expect(screen.getAllByTestId("usage-row")).toHaveLength(1);
  });

  it("downloads the list as CSV named after its period and shows what the host reports", async () => {
    const blobs: Blob[] = [];
    const revoked: string[] = [];
    vi.stubGlobal(
      "URL",
      class extends URL {
        static override createObjectURL = (blob: Blob) => `blob:velmora://localhost/${blobs.push(blob)}`;
        static override revokeObjectURL = (url: string) => void revoked.push(url);
      },
    );
    const clicked: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this);
    });
    accountScreen();
    await open();
    fireEvent.click(await screen.findByText("Download CSV"));
    expect(clicked.map((a) => a.download)).toEqual(["usage_2025-03-03_2025-03-31.csv"]);
    expect(blobs[0].type).toBe("text/csv");
    const text = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as string);
      reader.readAsText(blobs[0]);
    });
    const lines = text.split("\n");
    expect(lines).toHaveLength(4);
    expect(lines[3]).toMatch(/,"letter","-1.00","9.00","'=HYPERLINK\(""x""\) ""appeal"""$/);

    const report = (detail: object) =>
      act(() => void window.dispatchEvent(new CustomEvent("tcm-download", { detail })));
    report({ file: "usage_2025-03-03_2025-03-31.csv", status: "failed", error: "Permission denied" });
    expect(screen.getByRole("alert").textContent).toBe("Could not save usage_2025-03-03_2025-03-31.csv: Permission denied");
    expect(revoked).toEqual(["blob:velmora://localhost/1"]);
    report({ file: "usage_2025-03-03_2025-03-31.csv", status: "saved", path: "/home/lan/Downloads/usage (1).csv" });
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("status").textContent).toBe("Saved to /home/lan/Downloads/usage (1).csv");
  });
});
