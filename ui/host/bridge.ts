// The one way the interface reaches the host: named commands over the web view's `ipc`
// script-message handler. The host answers each message with the JSON text of the result, or
// rejects it with the one error string of the failed command. A long result (the whole patient
// list, say) comes already parsed instead: the host hands it to the page as a script, which
// spares the web view copying and parsing megabytes of text. Names, arguments and results are
// typed by `HostCommands` (./commands.ts):
//   const patient = await invokeCommand("get_patient", { id });   // Patient | null
//   const count = await invokeCommand("get_patient_count");         // no arguments
// Commands that take bytes (a card picture, a PDF) get them through `invokeWithBytes`, which
// sends them as they are instead of as a JSON list of numbers.

import { SERVER_UNREACHABLE, failureMessage } from "../lib/error-text";
import type { ArgsOf, ByteArray, CommandName, ResultOf } from "./commands";
import { noteCommandDone } from "./host-changes";
import { noteServerReach } from "./server-reach";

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
    const message = failureMessage(error);
    noteServerReach(name, !message.startsWith(SERVER_UNREACHABLE));
    throw new HostError(message);
  }
  if (reply === undefined) {
    throw new HostError(`Unexpected reply from the host for command ${name}`);
  }
  noteServerReach(name, true);
  noteCommandDone(name);
  return (typeof reply === "string" ? JSON.parse(reply) : reply) as ResultOf<K>;
}

/** The commands with a `fileBytes` argument. */
export type ByteCommandName = {
  [K in CommandName]: ArgsOf<K> extends { fileBytes: ByteArray } ? K : never;
}[CommandName];

/** Where the host takes byte calls: `<base><command>?<JSON of the other arguments>`. */
export const byteCallBase = "velmora://localhost/ipc/";

/**
 * Bodies above this size go in chunks of it, one after the other: the page copies each body it
 * sends in one go, and a whole card picture would hold it up for a moment.
 */
export const byteChunkSize = 1024 * 1024;

async function postBytes(address: string, body: BodyInit, headers?: Record<string, string>) {
  try {
    const response = await fetch(address, { method: "POST", body, headers });
    return { ok: response.ok, text: await response.text() };
  } catch (error) {
    throw new HostError(failureMessage(error));
  }
}

/**
 * Runs a command whose `fileBytes` argument is `bytes`: the bytes are the body of a POST to the
 * host's own scheme, the other arguments ride in the address. Larger bytes go in chunks, each
 * naming the upload and its range; the host runs the command when the last has come. The host
 * answers and fails as on the bridge. (ArrayBuffer and typed-array bodies: a Blob or File body
 * crashes this WebKit.)
 */
export async function invokeWithBytes<K extends ByteCommandName>(
  name: K,
  args: Omit<ArgsOf<K>, "fileBytes">,
  bytes: Uint8Array,
): Promise<ResultOf<K>> {
  hostHandler();
  const address = `${byteCallBase}${name}?${encodeURIComponent(JSON.stringify(args))}`;
  let reply: { ok: boolean; text: string };
  if (bytes.byteLength <= byteChunkSize) {
    const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
    reply = await postBytes(address, whole && bytes.buffer instanceof ArrayBuffer ? bytes.buffer : bytes.slice().buffer);
  } else {
    const source = bytes.buffer instanceof ArrayBuffer ? (bytes as Uint8Array<ArrayBuffer>) : bytes.slice();
    const upload = crypto.randomUUID();
    let first = 0;
    do {
      const chunk = source.subarray(first, first + byteChunkSize);
      reply = await postBytes(address, chunk, {
        "Velmora-Upload": upload,
        "Content-Range": `bytes ${first}-${first + chunk.byteLength - 1}/${source.byteLength}`,
      });
      first += chunk.byteLength;
    } while (reply.ok && first < source.byteLength);
  }
  if (!reply.ok) throw new HostError(reply.text);
  return JSON.parse(reply.text) as ResultOf<K>;
}

/** The address under which the web view shows a local file the host named by its path. */
export function toAssetUrl(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}
