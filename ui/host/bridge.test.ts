import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge } from "../testing/fake-bridge";
import { HostError, byteChunkSize, invokeCommand, invokeWithBytes, toAssetUrl } from "./bridge";

describe("invokeCommand", () => {
  afterEach(() => {
    delete window.webkit;
  });

  it("posts the command and its arguments as one JSON text and resolves with the parsed result", async () => {
    const bridge = installFakeBridge({ get_patient: ({ id }) => ({ id, first_name: "Lan" }) });
    await expect(invokeCommand("get_patient", { id: "p-1" })).resolves.toEqual({
      id: "p-1",
      first_name: "Lan",
    });
    expect(bridge.calls).toEqual([{ cmd: "get_patient", args: { id: "p-1" } }]);
  });

  it("sends an empty argument object when none is given and resolves null results", async () => {
    const bridge = installFakeBridge({ list_patients: () => null });
    await expect(invokeCommand("list_patients")).resolves.toBeNull();
    expect(bridge.calls[0].args).toEqual({});
  });

  it.each([
    ["a bare string", "no such table: patients"],
    ["an Error", new Error("no such table: patients")],
  ])("rejects with the host's error string when the host answers with %s", async (_, thrown) => {
    installFakeBridge({
      get_patient: () => {
        throw thrown;
      },
    });
    const failure = await invokeCommand("get_patient", { id: "x" }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(HostError);
    expect((failure as HostError).message).toBe("no such table: patients");
    expect(String(failure)).toBe("no such table: patients");
  });

  it("resolves with a long result as the host handed it over, already parsed", async () => {
    const patients = [{ id: "p-1", name: "张伟" }, { id: "p-2", name: "Lan" }];
    window.webkit = { messageHandlers: { ipc: { postMessage: async () => patients } } };
    await expect(invokeCommand("list_patients")).resolves.toBe(patients);
  });

  it("rejects when the page runs outside the host", async () => {
    await expect(invokeCommand("list_patients")).rejects.toThrow(/host is not available/);
  });
});

describe("invokeWithBytes", () => {
  afterEach(() => {
    delete window.webkit;
    vi.unstubAllGlobals();
  });

  // The host as the page sees it: a bridge handler present, and fetch answering byte calls.
  function stubHost(status: number, text: string) {
    installFakeBridge({});
    const sent: { url: string; init: RequestInit }[] = [];
    vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
      sent.push({ url, init });
      return new Response(text, { status });
    });
    return sent;
  }

  it("posts exactly the bytes of the view, the other arguments in the address, and parses the answer", async () => {
    const sent = stubHost(200, '"/data/claims/p-1/note.pdf"');
    const whole = new Uint8Array([9, 0x25, 0x50, 0x44, 0x46, 255, 9]);
    const path = await invokeWithBytes(
      "save_patient_file_bytes",
      { patientId: "p-1", filename: "note & 张.pdf" },
      whole.subarray(1, 6),
    );
    expect(path).toBe("/data/claims/p-1/note.pdf");
    const [{ url, init }] = sent;
    expect(init.method).toBe("POST");
    expect(init.body).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(init.body as ArrayBuffer)]).toEqual([0x25, 0x50, 0x44, 0x46, 255]);
    const address = new URL(url);
    expect(`${address.protocol}//${address.host}${address.pathname}`).toBe(
      "velmora://localhost/ipc/save_patient_file_bytes",
    );
    expect(JSON.parse(decodeURIComponent(address.search.slice(1)))).toEqual({
      patientId: "p-1",
      filename: "note & 张.pdf",
    });
  });

  it("rejects with the host's error string when the command fails", async () => {
    stubHost(500, "No space left on device");
    const failure = await invokeWithBytes(
      "save_insurance_card",
      { patientId: "p", side: "front", extension: "png" },
      new Uint8Array([1]),
    ).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(HostError);
    expect(String(failure)).toBe("No space left on device");
  });

  it("sends larger bytes in chunks of one upload, in order, and parses the last answer", async () => {
    const sent: { url: string; init: RequestInit }[] = [];
    installFakeBridge({});
    vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
      sent.push({ url, init });
      return sent.length < 3 ? new Response("", { status: 202 }) : new Response('"p_front.png"', { status: 200 });
    });
    const size = 2 * byteChunkSize + 5;
    const whole = new Uint8Array(size + 2).map((_, i) => (i * 7) & 255);
    const name = await invokeWithBytes(
      "save_insurance_card",
      { patientId: "p", side: "front", extension: "png" },
      whole.subarray(1, size + 1),
    );
    expect(name).toBe("p_front.png");
    expect(sent).toHaveLength(3);
    const headers = sent.map(({ init }) => new Headers(init.headers));
    const upload = headers[0].get("Velmora-Upload");
    expect(upload).toMatch(/^[0-9a-f-]{36}$/);
    expect(headers.map((h) => h.get("Velmora-Upload"))).toEqual([upload, upload, upload]);
    expect(headers.map((h) => h.get("Content-Range"))).toEqual([
      `bytes 0-${byteChunkSize - 1}/${size}`,
      `bytes ${byteChunkSize}-${2 * byteChunkSize - 1}/${size}`,
      `bytes ${2 * byteChunkSize}-${size - 1}/${size}`,
    ]);
    expect(new Set(sent.map(({ url }) => url)).size).toBe(1);
    const received = new Uint8Array(size);
    let at = 0;
    for (const { init } of sent) {
      const body = init.body as Uint8Array;
      received.set(body, at);
      at += body.byteLength;
    }
    expect(at).toBe(size);
    const expected = whole.subarray(1, size + 1);
    expect(received.findIndex((byte, i) => byte !== expected[i])).toBe(-1);
  });

  it("stops an upload at the first chunk the host refuses and rejects with its text", async () => {
    let calls = 0;
    installFakeBridge({});
    vi.stubGlobal("fetch", async () => {
      calls += 1;
      return calls === 1
        ? new Response("", { status: 202 })
        : new Response("the chunk is shorter than its range", { status: 400 });
    });
    const failure = await invokeWithBytes(
      "save_patient_file_bytes",
      { patientId: "p", filename: "f.pdf" },
      new Uint8Array(3 * byteChunkSize),
    ).catch((e: unknown) => e);
    expect(calls).toBe(2);
    expect(failure).toBeInstanceOf(HostError);
    expect(String(failure)).toBe("the chunk is shorter than its range");
  });

  it("rejects when the page runs outside the host", async () => {
    await expect(
      invokeWithBytes("save_patient_file_bytes", { patientId: "p", filename: "f" }, new Uint8Array()),
    ).rejects.toThrow(/host is not available/);
  });
});

describe("toAssetUrl", () => {
  it.each([
    [
      "/home/lan/.local/share/com.velmora.desktop/cards/p1_front.png",
      "asset://localhost/%2Fhome%2Flan%2F.local%2Fshare%2Fcom.velmora.desktop%2Fcards%2Fp1_front.png",
    ],
    ["/tmp/a b/卡#1?.jpg", "asset://localhost/%2Ftmp%2Fa%20b%2F%E5%8D%A1%231%3F.jpg"],
  ])("encodes %s as one path component", (path, url) => {
    expect(toAssetUrl(path)).toBe(url);
    expect(decodeURIComponent(new URL(url).pathname.slice(1))).toBe(path);
  });
});
