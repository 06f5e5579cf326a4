// Stands in for the host's `ipc` handler in component tests: each command answers from a
// function, and every call is recorded as it went over the wire.

import type { CommandName } from "../host/commands";

type Answer = (args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  calls: { cmd: string; args: Record<string, unknown> }[];
  uninstall(): void;
}

/** Answers may be partial records; the command names are checked against the host's. */
export function installFakeBridge(commands: Partial<Record<CommandName, Answer>>): FakeBridge {
  const calls: FakeBridge["calls"] = [];
  window.webkit = {
    messageHandlers: {
      ipc: {
        async postMessage(message: string) {
          const { cmd, args } = JSON.parse(message) as FakeBridge["calls"][number];
          calls.push({ cmd, args });
          const answer = commands[cmd as CommandName];
          if (!answer) throw new Error(`unknown command: ${cmd}`);
          return JSON.stringify(answer(args) ?? null);
        },
      },
    },
  };
  return { calls, uninstall: () => delete window.webkit };
}
