// The one way the interface reaches the host: named commands over the web view's `ipc`
// script-message handler. The host answers each message with the JSON text of the result, or
// rejects it with the one error string of the failed command. Names, arguments and results are
// typed by `HostCommands` (./commands.ts):
//   const patient = await invokeCommand("get_patient", { id });   // Patient | null
//   const count = await invokeCommand("get_patient_count");         // no arguments

import { errorText } from "../shell/error-text";
import type { ArgsOf, CommandName, ResultOf } from "./commands";

interface ScriptMessageHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ipc?: ScriptMessageHandler } };
  }
}

/**
 * A command the host refused or failed. `message` is the host's error string as it came, and
 * `String(error)` gives the same text, so screens can show either.
 */
export class HostError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "HostError";
  }

  override toString(): string {
    return this.message;
  }
}

function hostHandler(): ScriptMessageHandler {
  const handler = window.webkit?.messageHandlers?.ipc;
  if (!handler) throw new HostError("The Velmora host is not available");
  return handler;
}

/**
 * A command that takes no arguments is called with none. The first branch only serves a name
 * that is not a command: the check then reports the name rather than the argument count.
 */
type ArgsParameter<K extends CommandName> = [CommandName] extends [K]
  ? [args?: Record<string, unknown>]
  : keyof ArgsOf<K> extends never
    ? []
    : [args: ArgsOf<K>];

export async function invokeCommand<K extends CommandName>(name: K, ...rest: ArgsParameter<K>): Promise<ResultOf<K>> {
  const args = rest[0] ?? {};
  const handler = hostHandler();
  let reply: unknown;
  try {
    reply = await handler.postMessage(JSON.stringify({ cmd: name, args }));
  } catch (error) {
    // WebKit hands the host's error string over either bare or wrapped in an Error.
    throw new HostError(errorText(error));
  }
  if (typeof reply !== "string") {
    throw new HostError(`Unexpected reply from the host for command ${name}`);
  }
  return JSON.parse(reply) as ResultOf<K>;
}

/** The address under which the web view shows a local file the host named by its path. */
export function toAssetUrl(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}
