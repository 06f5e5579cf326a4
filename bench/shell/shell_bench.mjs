// Shell benchmarks (figures, not tests), run by bench/shell/run under Xvfb. Each figure is
// printed beside its target:
//  1. start to first paint and to the sign-in screen complete: the app against MiniBrowser
//     showing the same built interface, each started fresh RUNS times, alternating;
//  2. memory (RSS and PSS) of all processes of each, 3 s after start;
//  3. bridge round trip of a command that does no work and of a one-query command;
//  4. a 5 MB card picture and a 2 MB PDF sent to the host as bytes, with the page's longest
//     stall meanwhile, and the same picture as a JSON number array (the older path);
//  5. list_patients with 10,000 patients, the page's JSON parse included.
import { execFile } from "node:child_process";
import { createServer } from "node:http";
import { readFile, mkdtemp } from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { appBinary, startApp } from "../../e2e/harness.mjs";
import { noisePng } from "../../e2e/png.mjs";

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");
const dist = process.env.VELMORA_UI_DIST ?? join(root, "build/src/shell/ui-dist");
const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const runs = Number(process.env.RUNS ?? 7);
const probe = join(await mkdtemp(join(tmpdir(), "velmora-bench-")), "paint_probe");

await run("c++", ["-std=c++20", "-O2", join(here, "paint_probe.cpp"), "-lX11", "-o", probe]);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const verdict = (met) => (met ? "met" : "NOT met");
// One line per figure: what, the measurement, the target and whether it is met.
function report(what, measured, target, met) {
  console.log(`  ${what.padEnd(58)} ${measured.padEnd(26)} target ${target.padEnd(22)} ${met === undefined ? "" : verdict(met)}`);
}

// MiniBrowser gets the built files from disk through a loopback server with the same fallback
// as the app's scheme: history routing needs the interface at the root of its origin.
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png", ".webp": "image/webp", ".svg": "image/svg+xml" };
const server = createServer(async (req, res) => {
  const path = new URL(req.url, "http://x").pathname;
  for (const candidate of [path, `${path}.html`, "/index.html"]) {
    const file = join(dist, candidate);
    if (!file.startsWith(dist) || !existsSync(file) || candidate.endsWith("/")) continue;
    res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
    return res.end(await readFile(file));
  }
  res.writeHead(404).end();
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const pageUrl = `http://127.0.0.1:${server.address().port}/`;

async function measure(program, args, env) {
  const { stdout } = await run(probe, ["3", program, ...args], { env: { ...process.env, ...env } });
  return Object.fromEntries(stdout.trim().split("\n").map((line) => line.split(" ")).map(([k, v]) => [k, Number(v)]));
}

const dataDir = await mkdtemp(join(tmpdir(), "velmora-bench-data-"));
const appEnv = { VELMORA_DATA_DIR: dataDir, NO_AT_BRIDGE: "1" };
await run(appBinary, ["--invoke", "get_patient_count"], { env: { ...process.env, ...appEnv } });

const results = { app: [], minibrowser: [] };
for (let i = 0; i < runs; i++) {
  results.app.push(await measure(appBinary, [], appEnv));
  results.minibrowser.push(
    await measure(miniBrowser, [pageUrl], { WEBKIT_DISABLE_COMPOSITING_MODE: "1", NO_AT_BRIDGE: "1" }),
  );
}
server.close();

const medianOf = (name, key) => median(results[name].map((r) => r[key]));
console.log(`start-up, ${runs} runs each, alternating (ms):`);
for (const [name, list] of Object.entries(results)) {
  console.log(`  ${name.padEnd(12)} first paint: median ${medianOf(name, "paint_ms")}  all ${list.map((r) => r.paint_ms).join(" ")}`);
  console.log(`  ${"".padEnd(12)} screen complete: median ${medianOf(name, "complete_ms")}  all ${list.map((r) => r.complete_ms).join(" ")}`);
}
const paintRatio = medianOf("app", "paint_ms") / medianOf("minibrowser", "paint_ms");
report("start to first paint, app/MiniBrowser (medians)", paintRatio.toFixed(2), "≤ 0.70", paintRatio <= 0.7);
const completeRatio = medianOf("app", "complete_ms") / medianOf("minibrowser", "complete_ms");
report("start to sign-in screen complete (takes input), app", `${medianOf("app", "complete_ms")} ms (${completeRatio.toFixed(2)}× MB)`, "reported");

console.log("memory 3 s after start, all processes (medians):");
for (const [name, list] of Object.entries(results)) {
  console.log(`  ${name.padEnd(12)} processes ${list[0].processes}  RSS ${(medianOf(name, "rss_kib") / 1024).toFixed(0)} MiB  PSS ${(medianOf(name, "pss_kib") / 1024).toFixed(0)} MiB`);
}
const pssRatio = medianOf("app", "pss_kib") / medianOf("minibrowser", "pss_kib");
report("PSS 3 s after start, app/MiniBrowser", pssRatio.toFixed(2), "≤ 0.80", pssRatio <= 0.8);

const app = await startApp();
try {
  await app.driver.manage().setTimeouts({ script: 10 * 60_000 });
  // performance.now() is coarsened to whole milliseconds in the page, so p50 comes from batches
  // of 50 calls (per-call time of the median batch) and p99 from single calls, to the millisecond.
  const timing = await app.driver.executeAsyncScript(`
    const done = arguments[0];
    const ipc = window.webkit.messageHandlers.ipc;
    (async () => {
      const time = async (message) => {
        const perCall = [], single = [];
        for (let b = 0; b < 40; b++) {
          const start = performance.now();
          for (let i = 0; i < 50; i++) await ipc.postMessage(message).catch(() => {});
          perCall.push((performance.now() - start) / 50);
        }
        for (let i = 0; i < 1000; i++) {
          const start = performance.now();
          await ipc.postMessage(message).catch(() => {});
          single.push(performance.now() - start);
        }
        perCall.sort((a, b) => a - b);
        single.sort((a, b) => a - b);
        return { p50: perCall[20], p99: single[990], worst: single[999] };
      };
      done({
        noop: await time(JSON.stringify({ cmd: "bench_noop", args: {} })),
        count: await time(JSON.stringify({ cmd: "get_patient_count", args: {} })),
      });
    })();`);
  console.log("bridge round trip (ms):");
  report("no-op (a name no command has) p50", timing.noop.p50.toFixed(3), "≤ 0.3", timing.noop.p50 <= 0.3);
  report("no-op p99 (single calls, whole ms)", `${timing.noop.p99.toFixed(0)} (worst ${timing.noop.worst.toFixed(0)})`, "≤ 2", timing.noop.p99 <= 2);
  report("get_patient_count (one SQLite query) p50", timing.count.p50.toFixed(3), "reported");
  report("get_patient_count p99", `${timing.count.p99.toFixed(0)} (worst ${timing.count.worst.toFixed(0)})`, "reported");

  const { id } = JSON.parse((await app.bridge("create_patient", { data: { name: "Bench" } })).ok);
  // Bytes as the interface sends them: a POST of an ArrayBuffer to the host's scheme. A ticker
  // records the page's longest stall while the host has the bytes.
  const bytes = await app.driver.executeAsyncScript(
    `const [patientId, base64, done] = arguments;
     const picture = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
     const pdf = new Uint8Array(2 * 1024 * 1024).map((_, i) => (i * 31) & 255);
     const send = async (name, args, bytes) => {
       const body = bytes.slice().buffer;
       let last = performance.now(), longest = 0;
       const ticker = setInterval(() => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; }, 4);
       const start = performance.now();
       const r = await fetch("velmora://localhost/ipc/" + name + "?" + encodeURIComponent(JSON.stringify(args)), { method: "POST", body });
       const text = await r.text();
       const ms = performance.now() - start;
       clearInterval(ticker);
       if (!r.ok || text.startsWith("<")) throw new Error(text);
       return { ms, longest };
     };
     (async () => {
       const card = [], document = [];
       for (let i = 0; i < 7; i++) {
         card.push(await send("save_insurance_card", { patientId, side: "front", extension: "png" }, picture));
         document.push(await send("save_patient_file_bytes", { patientId, filename: "bench.pdf" }, pdf));
       }
       done({ size: picture.length, card, document });
     })().catch((e) => done({ error: e.message }));`,
    id,
    noisePng(1300, 1280).toString("base64"),
  );
  // A build from before the byte path answers its address with the interface, not a result.
  if (bytes.error) console.log(`bytes to the host: not available in this build (${bytes.error.slice(0, 60)})`);
  else {
  const cardMs = median(bytes.card.map((r) => r.ms));
  const cardStall = Math.max(...bytes.card.map((r) => r.longest));
  const pdfMs = median(bytes.document.map((r) => r.ms));
  console.log(`bytes to the host (median of 7, ms):`);
  report(`5 MB card picture (${bytes.size} bytes) saved, answer back`, cardMs.toFixed(0), "≤ 100", cardMs <= 100);
  report("longest page stall meanwhile (ticker every 4 ms)", cardStall.toFixed(0), "≤ 16", cardStall <= 16);
  report("2 MB PDF saved, answer back", pdfMs.toFixed(0), "≤ 50", pdfMs <= 50);
  }

  // The older path, still open to callers that send arrays.
  const array = await app.driver.executeAsyncScript(
    `const [patientId, base64, done] = arguments;
     const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
     const start = performance.now();
     const message = JSON.stringify({ cmd: "save_insurance_card", args: { patientId, side: "front", fileBytes: Array.from(bytes), extension: "png" } });
     const built = performance.now();
     window.webkit.messageHandlers.ipc.postMessage(message).then(
       () => done({ chars: message.length, build: built - start, answer: performance.now() - built }),
       (e) => done({ error: e.message }));`,
    id,
    noisePng(1300, 1280).toString("base64"),
  );
  if (array.error) throw new Error(array.error);
  report(`the same picture as a JSON array (${(array.chars / 1e6).toFixed(1)} MB of JSON)`, `${(array.build + array.answer).toFixed(0)} (build ${array.build.toFixed(0)})`, "reported");

  // 10,000 patients, written through the bridge a batch at a time.
  await app.driver.executeAsyncScript(`
    const done = arguments[0];
    const ipc = window.webkit.messageHandlers.ipc;
    (async () => {
      for (let n = 0; n < 10000; n += 100) {
        await Promise.all(Array.from({ length: 100 }, (_, i) => ipc.postMessage(JSON.stringify({
          cmd: "create_patient",
          args: { data: { name: "Patient " + (n + i), first_name: "Patient", last_name: String(n + i), dob: "1980-05-12", phone: "617-555-0100", email: "p" + (n + i) + "@example.com", allergies: "none known" } },
        }))));
      }
      done();
    })();`);
  const list = await app.driver.executeAsyncScript(`
    const done = arguments[0];
    const ipc = window.webkit.messageHandlers.ipc;
    (async () => {
      const times = [];
      let count = 0;
      for (let i = 0; i < 7; i++) {
        const start = performance.now();
        count = JSON.parse(await ipc.postMessage(JSON.stringify({ cmd: "list_patients", args: {} }))).length;
        times.push(performance.now() - start);
      }
      done({ times, count });
    })();`);
  report(`list_patients with ${list.count} patients, page's parse included`, median(list.times).toFixed(0), "≤ 60", median(list.times) <= 60);
} finally {
  await app.close();
}
