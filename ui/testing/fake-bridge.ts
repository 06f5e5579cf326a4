// Stands in for the host's `ipc` handler in component tests: each command answers from a
// function, and every call is recorded as it went over the wire. Byte calls (POSTs to the
// host's own scheme) are answered by the same functions, with `fileBytes` the Uint8Array sent.

import { byteCallBase } from "../host/bridge";
import type { CommandName } from "../host/commands";

type Answer = (args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  calls: { cmd: string; args: Record<string, unknown> }[];
  uninstall(): void;
}

/** Answers may be partial records; the command names are checked against the host's. */
export function installFakeBridge(commands: Partial<Record<CommandName, Answer>>): FakeBridge {
  const calls: FakeBridge["calls"] = [];
  // An answer may be a promise, for a test that holds the host's reply back.
  const answer = async (cmd: string, args: Record<string, unknown>) => {
    calls.push({ cmd, args });
    const command = commands[cmd as CommandName];
    if (!command) throw new Error(`unknown command: ${cmd}`);
    return JSON.stringify((await command(args)) ?? null);
  };
  window.webkit = {
    messageHandlers: {
      ipc: {
        async postMessage(message: string) {
          const { cmd, args } = JSON.parse(message) as FakeBridge["calls"][number];
          return answer(cmd, args);
        },
      },
    },
  };
  // Other addresses go on to whatever fetch was in place (a fake cloud, say).
  const previous = globalThis.fetch;
  globalThis.fetch = async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const address = String(input);
    if (!address.startsWith(byteCallBase)) return previous(input, init);
    const url = new URL(address);
    const cmd = url.pathname.replace(/^\/*ipc\//, "");
    const args = JSON.parse(decodeURIComponent(url.search.slice(1)) || "{}") as Record<string, unknown>;
    try {
      const result = await answer(cmd, { ...args, fileBytes: new Uint8Array(init.body as ArrayBuffer) });
      return new Response(result, { status: 200 });
    } catch (error) {
      return new Response(String(error instanceof Error ? error.message : error), { status: 500 });
    }
  };
  return {
    calls,
    uninstall: () => {
      delete window.webkit;
      globalThis.fetch = previous;
    },
  };
}
