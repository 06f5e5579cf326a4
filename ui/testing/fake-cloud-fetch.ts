import { vi } from "vitest";

import { byteCallBase } from "../host/bridge";

// Stands in for the cloud service under the shared `apiClient` in component tests: the global
// fetch is replaced, each "METHOD /path" answers from a function, and every request is
// recorded with its query as it went over the wire. Answers may be held back to test order.

export interface CloudRequest {
  method: string;
  /** Path below the API base, without the query. */
  path: string;
  /** The raw query after "?", or null when the address had no "?". */
  query: string | null;
  params: URLSearchParams;
  body: unknown;
}

/** A value to send as JSON, a Response for a failure status, or a promise of either. */
export type CloudAnswer = (request: CloudRequest) => unknown;

export interface FakeCloud {
  requests: CloudRequest[];
  restore(): void;
}

/** A failure answer with the service's usual `detail` body. */
export function failure(status: number, detail?: string): Response {
  return new Response(JSON.stringify(detail === undefined ? {} : { detail }), { status });
}

/** A promise with its resolver outside, to release an answer when the test says so. */
export function heldAnswer<T>(): { promise: Promise<T>; release(value: T): void } {
  let release!: (value: T) => void;
  const promise = new Promise<T>((resolve) => (release = resolve));
  return { promise, release };
}

/** Undo it with `restore()`, or with `vi.unstubAllGlobals()` together with other stubs. */
export function installFakeCloud(routes: Record<string, CloudAnswer>): FakeCloud {
  const original = globalThis.fetch;
  const requests: CloudRequest[] = [];
  vi.stubGlobal("fetch", async (input: RequestInfo | URL, init: RequestInit = {}) => {
    // The host's own scheme is the fake bridge's, installed before or after this.
    if (String(input).startsWith(byteCallBase)) return original(input, init);
    const url = new URL(String(input));
    const method = init.method ?? "GET";
    const path = url.pathname.replace(/^\/api/, "");
    const body = typeof init.body === "string" ? JSON.parse(init.body) : null;
    const query = String(input).includes("?") ? url.search.slice(1) : null;
    const request = { method, path, query, params: url.searchParams, body };
    requests.push(request);
    const answer = routes[`${method} ${path}`];
    if (!answer) return failure(404, `no fake route for ${method} ${path}`);
    const value = await answer(request);
    return value instanceof Response ? value : new Response(JSON.stringify(value), { status: 200 });
  });
  return { requests, restore: () => void (globalThis.fetch = original) };
}
