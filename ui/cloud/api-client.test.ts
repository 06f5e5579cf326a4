import { afterEach, describe, expect, it, vi } from "vitest";
import { AI_DEADLINE_MS, ApiClient, ApiError, NoAnswerError, ORDINARY_DEADLINE_MS, type TokenStore } from "./api-client";

const BASE = "https://cloud.test/api";

interface Call {
  url: string;
  init: RequestInit;
}

/** A fetch that answers from a queue and remembers what it was asked. */
function fakeFetch(...answers: (Response | Error)[]) {
  const calls: Call[] = [];
  const impl = async (url: RequestInfo | URL, init: RequestInit = {}) => {
    calls.push({ url: String(url), init });
    const answer = answers.shift() ?? json({});
    if (answer instanceof Error) throw answer;
    return answer;
  };
  return { calls, impl: impl as typeof fetch };
}

class MemoryStore implements TokenStore {
  constructor(public value: string | null) {}
  async load() {
    return this.value;
  }
  async save(token: string) {
    this.value = token;
  }
  async clear() {
    this.value = null;
  }
}

function json(body: unknown, status = 200) {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

async function clientWith(answers: (Response | Error)[], token: string | null = null) {
  const fetch = fakeFetch(...answers);
  const store = new MemoryStore(token);
  const client = new ApiClient({ baseUrl: BASE, tokenStore: store, fetch: fetch.impl });
  await client.loadToken();
  return { client, calls: fetch.calls, store };
}

const headersOf = (call: Call) => call.init.headers as Record<string, string>;

async function rejection(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error("expected the call to fail");
}

describe("ApiClient transport", () => {
  it.each([
    ["a JSON detail text", new Response(JSON.stringify({ detail: "Herb not found" }), { status: 404 }), "Herb not found", 404],
    ["an HTML page", new Response("<html><body>Bad gateway</body></html>", { status: 500 }), "API error: 500", 500],
    ["an empty body", new Response(null, { status: 401 }), "API error: 401", 401],
    ["an empty detail", json({ detail: "" }, 400), "API error: 400", 400],
    ["a detail list", json({ detail: [{ loc: ["body", "email"], msg: "field required" }] }, 422), '[{"loc":["body","email"],"msg":"field required"}]', 422],
  ])("maps a failure with %s to ApiError", async (_case, answer, message, status) => {
    const { client } = await clientWith([answer]);
    const error = await rejection(client.getMe());
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ message, status });
  });

  it("gives no result for 204 without reading the body", async () => {
    const { client } = await clientWith([new Response(null, { status: 204 })]);
    await expect(client.request("/anything", { method: "DELETE" })).resolves.toBeUndefined();
  });

  it("fails while reading a successful answer that is not JSON", async () => {
    const { client } = await clientWith([new Response("plain text", { status: 200 })]);
    const error = await rejection(client.getMe());
    expect(error).toBeInstanceOf(SyntaxError);
  });

  it("sends no Authorization without a token and the bearer token once one is held", async () => {
    const { client, calls } = await clientWith([json({}), json({})]);
    await client.getMe();
    expect(headersOf(calls[0])).toEqual({ "Content-Type": "application/json" });

    await client.setToken("tok-1");
    await client.getMeridians();
    expect(headersOf(calls[1])).toEqual({ "Content-Type": "application/json", Authorization: "Bearer tok-1" });
    expect(calls[1].url).toBe(`${BASE}/acupoints/meridians/list`);
    expect(calls[1].init.method).toBe("GET");
  });

  it("lets extra headers override the content type but not the token", async () => {
    const { client, calls } = await clientWith([json({})], "tok");
    await client.request("/x", { headers: { "Content-Type": "text/plain", Authorization: "other" } });
    expect(headersOf(calls[0])).toEqual({ "Content-Type": "text/plain", Authorization: "Bearer tok" });
  });
});

describe("ApiClient token", () => {
  it("loads the persisted token, and clearToken forgets and deletes it", async () => {
    const { client, store } = await clientWith([], "persisted");
    expect(client.getToken()).toBe("persisted");
    await client.clearToken();
    expect(client.getToken()).toBeNull();
    expect(store.value).toBeNull();
  });

  it("login posts email then password and keeps the returned token", async () => {
    const answer = { access_token: "new-token", token_type: "bearer" };
    const { client, calls, store } = await clientWith([json(answer)]);
    await expect(client.login("a@b.c", "pw")).resolves.toEqual(answer);
    expect(calls[0].url).toBe(`${BASE}/auth/login`);
    expect(calls[0].init.method).toBe("POST");
    expect(calls[0].init.body).toBe('{"email":"a@b.c","password":"pw"}');
    expect(client.getToken()).toBe("new-token");
    expect(store.value).toBe("new-token");
  });

  it.each([
    ["an error status", json({ detail: "Invalid credentials" }, 401)],
    ["a transport failure", new TypeError("Failed to fetch")],
  ])("a login failing with %s keeps the previous token", async (_case, answer) => {
    const { client, store } = await clientWith([answer], "old-token");
    await expect(client.login("a@b.c", "wrong")).rejects.toThrow();
    expect(client.getToken()).toBe("old-token");
    expect(store.value).toBe("old-token");
  });

  it("register posts the registration object without signing in", async () => {
    const { client, calls } = await clientWith([json({ id: 1 })]);
    await client.register({ email: "a@b.c", password: "pw", name: "Dr Li" });
    expect(calls[0].init.body).toBe('{"email":"a@b.c","password":"pw","name":"Dr Li"}');
    expect(client.getToken()).toBeNull();
  });
});

describe("ApiClient query building", () => {
  it.each<[string, (c: ApiClient) => Promise<unknown>, string]>([
    [
      "getTransactions drops offset 0 and encodes the commas of the type list",
      (c) => c.getTransactions({ limit: 20, offset: 0, type: "monthly_grant,purchase,admin_grant,refund" }),
      "/billing/transactions?limit=20&type=monthly_grant%2Cpurchase%2Cadmin_grant%2Crefund",
    ],
    [
      "getTransactions writes the parameters in a fixed order",
      (c) => c.getTransactions({ endDate: "2025-03-05", startDate: "2025-02-05", type: "diagnosis,search", limit: 500 }),
      "/billing/transactions?limit=500&type=diagnosis%2Csearch&start_date=2025-02-05&end_date=2025-03-05",
    ],
    ["getTransactions keeps the question mark without parameters", (c) => c.getTransactions({}), "/billing/transactions?"],
    ["searchHerbs without filters", (c) => c.searchHerbs({}), "/herbs/?"],
    ["searchHerbs with q empty and a meridian", (c) => c.searchHerbs({ q: "", meridian: "脾经" }), "/herbs/?meridian=%E8%84%BE%E7%BB%8F"],
    ["searchFormulas form-encodes spaces", (c) => c.searchFormulas({ q: "Xiao Chai Hu" }), "/formulas/?q=Xiao+Chai+Hu"],
    ["searchFormulas keeps a text of spaces", (c) => c.searchFormulas({ q: "  " }), "/formulas/?q=++"],
    ["searchAcupoints keeps member order", (c) => c.searchAcupoints({ lang: "en", q: "ST36", meridian: undefined }), "/acupoints/?lang=en&q=ST36"],
    ["searchClassics with the default limit", (c) => c.searchClassics("心悸 失眠"), "/classics/search?q=%E5%BF%83%E6%82%B8+%E5%A4%B1%E7%9C%A0&limit=10"],
    ["searchClassics with a limit", (c) => c.searchClassics("cough", 3), "/classics/search?q=cough&limit=3"],
    ["getInsurers without a country", (c) => c.getInsurers(), "/insurers/?"],
    ["getInsurers with a country", (c) => c.getInsurers("US"), "/insurers/?country=US"],
    ["getInsurer", (c) => c.getInsurer("aetna"), "/insurers/aetna"],
    ["getPlans", (c) => c.getPlans("aetna"), "/insurers/aetna/plans"],
    ["getPlan", (c) => c.getPlan("aetna-open-access"), "/insurers/plans/aetna-open-access"],
    ["getPlan cannot leave its endpoint", (c) => c.getPlan("../../auth/me?x"), "/insurers/plans/..%2F..%2Fauth%2Fme%3Fx"],
    ["getBalance", (c) => c.getBalance(), "/billing/balance"],
    ["getAnalyticsSummary", (c) => c.getAnalyticsSummary(), "/analytics/summary"],
  ])("%s", async (_case, call, path) => {
    const { client, calls } = await clientWith([json([])]);
    await call(client);
    expect(calls[0].url).toBe(BASE + path);
    expect(calls[0].init.method).toBe("GET");
  });

  it("builds the export address with the token in the query and sends nothing", async () => {
    const { client, calls } = await clientWith([], "t k/1");
    expect(client.getTransactionsExportUrl("2025-02-05", "2025-03-05")).toBe(
      `${BASE}/billing/transactions/export?start_date=2025-02-05&end_date=2025-03-05&token=t+k%2F1`,
    );
    await client.clearToken();
    expect(client.getTransactionsExportUrl()).toBe(`${BASE}/billing/transactions/export?`);
    expect(calls).toHaveLength(0);
  });
});

describe("ApiClient JSON bodies", () => {
  it.each<[string, (c: ApiClient) => Promise<unknown>, string, unknown]>([
    ["compareFormulas", (c) => c.compareFormulas("小柴胡汤", "大柴胡汤"), "/formulas/compare", { formula_a: "小柴胡汤", formula_b: "大柴胡汤" }],
    ["searchTexts with the default count", (c) => c.searchTexts("cough"), "/search/", { query: "cough", top_k: 10 }],
    [
      "translateReport",
      (c) => c.translateReport("soap", { soapS: "s", soapO: "o", soapA: "a", soapP: "p" }),
      "/translation/report",
      { report_type: "soap", payload: { soapS: "s", soapO: "o", soapA: "a", soapP: "p" } },
    ],
    [
      "diagnose",
      (c) => c.diagnose({ chief_complaint: "cough", symptoms: [], tongue: {}, pulse: { rate: "rapid" }, is_pregnant: false }),
      "/diagnosis/",
      { chief_complaint: "cough", symptoms: [], tongue: {}, pulse: { rate: "rapid" }, is_pregnant: false },
    ],
    [
      "generateLetter",
      (c) => c.generateLetter({ letter_type: "appeal", patient_name: "A B", diagnosis_codes: [], cpt_codes: [] }),
      "/letters/generate",
      { letter_type: "appeal", patient_name: "A B", diagnosis_codes: [], cpt_codes: [] },
    ],
  ])("%s posts its JSON body", async (_case, call, path, body) => {
    const { client, calls } = await clientWith([json({})], "tok");
    await call(client);
    expect(calls[0].url).toBe(BASE + path);
    expect(calls[0].init.method).toBe("POST");
    expect(JSON.parse(calls[0].init.body as string)).toEqual(body);
    expect(headersOf(calls[0])["Content-Type"]).toBe("application/json");
  });
});

describe("ApiClient analyzeTongue", () => {
  it("sends one multipart part named image, the token and no Content-Type", async () => {
    const { client, calls } = await clientWith([json({ color: "pale" })], "tok");
    const picture = new Blob([new Uint8Array([0xff, 0xd8, 0xff])], { type: "image/jpeg" });
    await expect(client.analyzeTongue(picture)).resolves.toEqual({ color: "pale" });

    const { url, init } = calls[0];
    expect(url).toBe(`${BASE}/tongue-analysis/`);
    expect(init.method).toBe("POST");
    expect(headersOf(calls[0])).toEqual({ Authorization: "Bearer tok" });
    const form = init.body as FormData;
    expect([...form.keys()]).toEqual(["image"]);
    expect(form.get("image")).toMatchObject({ size: 3, type: "image/jpeg" });
  });

  it("maps failures like every other request", async () => {
    const { client } = await clientWith([json({ detail: "Insufficient credits" }, 402)]);
    const error = await rejection(client.analyzeTongue(new Blob(["x"])));
    expect(error).toMatchObject({ message: "Insufficient credits", status: 402 });
  });
});

describe("ApiClient when the service does not answer", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  /** A fetch that never settles, whatever signal it is given: a service that accepts and stays silent. */
  function silentClient() {
    const calls: RequestInit[] = [];
    const impl = ((_url: RequestInfo | URL, init: RequestInit = {}) => {
      calls.push(init);
      return new Promise<Response>(() => {});
    }) as typeof fetch;
    return { client: new ApiClient({ baseUrl: BASE, tokenStore: new MemoryStore("tok"), fetch: impl }), calls };
  }

  it.each<[string, (c: ApiClient) => Promise<unknown>, number]>([
    ["an ordinary read", (c) => c.getInsurers(), ORDINARY_DEADLINE_MS],
    ["sign-in", (c) => c.login("a@b.c", "pw"), ORDINARY_DEADLINE_MS],
    ["a diagnosis", (c) => c.diagnose({ chief_complaint: "cough", symptoms: [], tongue: {}, pulse: {}, is_pregnant: false }), AI_DEADLINE_MS],
    ["a tongue analysis", (c) => c.analyzeTongue(new Blob(["x"])), AI_DEADLINE_MS],
    ["a refinement", (c) => c.translateReport("soap", { soapS: "", soapO: "", soapA: "", soapP: "" }), AI_DEADLINE_MS],
    ["a letter", (c) => c.generateLetter({ letter_type: "appeal", patient_name: "A", diagnosis_codes: [], cpt_codes: [] }), AI_DEADLINE_MS],
  ])("gives up on %s at its deadline and aborts the request", async (_case, call, deadline) => {
    vi.useFakeTimers();
    const { client, calls } = silentClient();
    let outcome: unknown = "pending";
    call(client).catch((error: unknown) => (outcome = error));
    await vi.advanceTimersByTimeAsync(deadline - 1);
    expect(outcome).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toBeInstanceOf(NoAnswerError);
    expect(outcome).toMatchObject({ reason: "timeout" });
    expect(calls).toHaveLength(1);
    expect(calls[0].signal?.aborted).toBe(true);
  });

  it("counts a body that stops arriving against the same deadline", async () => {
    vi.useFakeTimers();
    const stalled = new Response(new ReadableStream({ start: () => {} }), { status: 200 });
    const { client } = await clientWith([stalled]);
    const outcome = rejection(client.getMe());
    await vi.advanceTimersByTimeAsync(ORDINARY_DEADLINE_MS);
    expect(await outcome).toMatchObject({ name: "NoAnswerError", reason: "timeout" });
  });

  it("sends a read once more after a refused connection, and answers with the second try", async () => {
    const { client, calls } = await clientWith([new TypeError("Load failed"), json({ name: "Lan" })]);
    await expect(client.getMe()).resolves.toEqual({ name: "Lan" });
    expect(calls).toHaveLength(2);
  });

  it("reports a read refused twice as unreachable, keeping the engine's error as the cause", async () => {
    const refused = new TypeError("Load failed");
    const { client, calls } = await clientWith([refused, refused, json({})]);
    const error = await rejection(client.getMeridians());
    expect(error).toBeInstanceOf(NoAnswerError);
    expect(error).toMatchObject({ reason: "unreachable", cause: refused });
    expect(calls).toHaveLength(2);
  });

  it.each<[string, (c: ApiClient) => Promise<unknown>]>([
    ["a diagnosis", (c) => c.diagnose({ chief_complaint: "cough", symptoms: [], tongue: {}, pulse: {}, is_pregnant: false })],
    ["a letter", (c) => c.generateLetter({ letter_type: "appeal", patient_name: "A", diagnosis_codes: [], cpt_codes: [] })],
    ["a refinement", (c) => c.translateReport("soap", { soapS: "", soapO: "", soapA: "", soapP: "" })],
    ["a sign-up", (c) => c.register({ email: "a@b.c", password: "pw", name: "Dr Li" })],
    ["a tongue analysis", (c) => c.analyzeTongue(new Blob(["x"]))],
  ])("never sends %s twice: a refused connection is reported at once", async (_case, call) => {
    const { client, calls } = await clientWith([new TypeError("Load failed"), json({})], "tok");
    expect(await rejection(call(client))).toMatchObject({ name: "NoAnswerError", reason: "unreachable" });
    expect(calls).toHaveLength(1);
  });

  it("does not send again after an answered failure", async () => {
    const { client, calls } = await clientWith([json({ detail: "down" }, 503), json({})]);
    expect(await rejection(client.getMe())).toMatchObject({ name: "ApiError", status: 503 });
    expect(calls).toHaveLength(1);
  });

  it("tells its listeners of each call that got no answer, and of nothing else, until they stop listening", async () => {
    const { client } = await clientWith([new TypeError("Load failed"), new TypeError("Load failed"), json({ detail: "down" }, 503), new TypeError("Load failed")], "tok");
    const heard: string[] = [];
    const stop = client.onNoAnswer((failure) => heard.push(failure.reason));
    await rejection(client.getMe());
    await rejection(client.getMe());
    expect(heard).toEqual(["unreachable"]);
    stop();
    await rejection(client.diagnose({ chief_complaint: "cough", symptoms: [], tongue: {}, pulse: {}, is_pregnant: false }));
    expect(heard).toEqual(["unreachable"]);
  });

  it("reports a connection lost in the middle of the answer as unreachable", async () => {
    const cut = new Response(
      new ReadableStream({
        pull: (controller) => controller.error(new TypeError("network connection was lost")),
      }),
      { status: 200 },
    );
    const { client, calls } = await clientWith([cut, json({ ok: true })]);
    await expect(client.getMe()).resolves.toEqual({ ok: true });
    expect(calls).toHaveLength(2);
  });
});
