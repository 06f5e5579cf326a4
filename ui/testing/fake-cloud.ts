// Stands in for the cloud service in component tests: the global fetch answers each
// "METHOD /path" from a function, and every request is recorded with its parsed body.

import { vi } from "vitest";

export interface CloudReply {
  status?: number;
  body?: unknown;
}

type Route = (body: unknown, request: { headers: Record<string, string> }) => CloudReply | Promise<CloudReply>;

export interface FakeCloud {
  requests: { method: string; path: string; body: unknown; headers: Record<string, string> }[];
}

/** Installs the fake on the global fetch; undo it with `vi.unstubAllGlobals()`. */
export function installFakeCloud(routes: Record<string, Route>, baseUrl = "http://127.0.0.1:8765/api"): FakeCloud {
  const cloud: FakeCloud = { requests: [] };
  vi.stubGlobal("fetch", async (url: string, init: RequestInit = {}) => {
    const method = init.method ?? "GET";
    const path = url.startsWith(baseUrl) ? url.slice(baseUrl.length) : url;
    const headers = (init.headers ?? {}) as Record<string, string>;
    const body = typeof init.body === "string" ? JSON.parse(init.body) : undefined;
    cloud.requests.push({ method, path, body, headers });
    const route = routes[`${method} ${path}`];
    const reply = route ? await route(body, { headers }) : { status: 404, body: { detail: "Not Found" } };
    return new Response(reply.body === undefined ? null : JSON.stringify(reply.body), {
      status: reply.status ?? 200,
      headers: { "Content-Type": "application/json" },
    });
  });
  return cloud;
}
