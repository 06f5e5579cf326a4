import { afterEach, describe, expect, it } from "vitest";
import { hostTokenStore } from "./token-store";

/** Stands in for the host's script-message handler, answering like the host does. */
function fakeHost(replies: Record<string, string>) {
  const sent: unknown[] = [];
  window.webkit = {
    messageHandlers: {
      ipc: {
        async postMessage(message: string) {
          const parsed = JSON.parse(message) as { cmd: string };
          sent.push(parsed);
          return replies[parsed.cmd];
        },
      },
    },
  };
  return sent;
}

afterEach(() => {
  delete window.webkit;
});

describe("hostTokenStore", () => {
  it.each([
    ["a stored token", '"tok-123"', "tok-123"],
    ["no stored token", "null", null],
  ])("load reads %s", async (_case, reply, expected) => {
    const sent = fakeHost({ get_auth_token: reply });
    await expect(hostTokenStore.load()).resolves.toBe(expected);
    expect(sent).toEqual([{ cmd: "get_auth_token", args: {} }]);
  });

  it("save and clear call the host's credential commands", async () => {
    const sent = fakeHost({ set_auth_token: "null", clear_auth_token: "null" });
    await hostTokenStore.save("tok-9");
    await hostTokenStore.clear();
    expect(sent).toEqual([
      { cmd: "set_auth_token", args: { token: "tok-9" } },
      { cmd: "clear_auth_token", args: {} },
    ]);
  });
});
