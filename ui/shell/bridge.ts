// The one way the interface reaches the host: named commands over the web view's `ipc`
// script-message handler. The host answers each message with the JSON text of the result, or
// rejects it with the one error string of the failed command.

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

export async function invokeCommand<T>(
  name: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const handler = hostHandler();
  let reply: unknown;
  try {
    reply = await handler.postMessage(JSON.stringify({ cmd: name, args }));
  } catch (error) {
    // WebKit hands the host's error string over either bare or wrapped in an Error.
    throw new HostError(error instanceof Error ? error.message : String(error));
  }
  if (typeof reply !== "string") {
    throw new HostError(`Unexpected reply from the host for command ${name}`);
  }
  return JSON.parse(reply) as T;
}

/** The address under which the web view shows a local file the host named by its path. */
export function toAssetUrl(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}
