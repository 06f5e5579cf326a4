// Shell benchmarks (figures, not tests), run by bench/shell/run under Xvfb:
//  1. start to first paint of the interface: the app against MiniBrowser showing the same built
//     interface, each started fresh N times, alternating;
//  2. memory (RSS and PSS) of all processes of each, a few seconds after start;
//  3. bridge round trip of a command that does no work, median over many calls;
//  4. the longest stall of the page while a 5 MB card photo goes over the bridge.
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
const dist = join(root, "build/src/shell/ui-dist");
const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const runs = Number(process.env.RUNS ?? 5);
const probe = join(await mkdtemp(join(tmpdir(), "velmora-bench-")), "paint_probe");

await run("c++", ["-std=c++20", "-O2", join(here, "paint_probe.cpp"), "-lX11", "-o", probe]);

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

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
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

console.log(`start to first paint, ${runs} runs each (ms): `);
for (const [name, list] of Object.entries(results)) {
  console.log(`  ${name.padEnd(12)} first ${list[0].paint_ms}  median ${median(list.map((r) => r.paint_ms))}  all ${list.map((r) => r.paint_ms).join(" ")}`);
}
console.log(`  ratio app/MiniBrowser: first run ${(results.app[0].paint_ms / results.minibrowser[0].paint_ms).toFixed(2)}, medians ${(median(results.app.map((r) => r.paint_ms)) / median(results.minibrowser.map((r) => r.paint_ms))).toFixed(2)}`);
console.log("memory 3 s after start, all processes (median of runs):");
for (const [name, list] of Object.entries(results)) {
  console.log(`  ${name.padEnd(12)} processes ${list[0].processes}  RSS ${(median(list.map((r) => r.rss_kib)) / 1024).toFixed(0)} MiB  PSS ${(median(list.map((r) => r.pss_kib)) / 1024).toFixed(0)} MiB`);
}

const app = await startApp();
try {
  // performance.now() is coarsened to whole milliseconds in the page, so calls are timed in
  // batches of 50 and the median is taken over the batches' per-call times.
  const timing = await app.driver.executeAsyncScript(`
    const done = arguments[0];
    const ipc = window.webkit.messageHandlers.ipc;
    (async () => {
      const time = async (message, batches, size) => {
        const perCall = [];
        for (let b = 0; b < batches; b++) {
          const start = performance.now();
          for (let i = 0; i < size; i++) await ipc.postMessage(message).catch(() => {});
          perCall.push((performance.now() - start) / size);
        }
        perCall.sort((a, b) => a - b);
        return { median: perCall[batches >> 1], best: perCall[0], worst: perCall[batches - 1] };
      };
      done({
        noop: await time(JSON.stringify({ cmd: "bench_noop", args: {} }), 40, 50),
        count: await time(JSON.stringify({ cmd: "get_patient_count", args: {} }), 40, 50),
      });
    })();`);
  console.log("bridge round trip, 40 batches of 50 sequential calls (ms per call):");
  const line = (t) => `median ${t.median.toFixed(3)}  best ${t.best.toFixed(3)}  worst ${t.worst.toFixed(3)}`;
  console.log(`  no-op (a name no command has: parse, look up, reply)  ${line(timing.noop)}`);
  console.log(`  get_patient_count (one SQLite query)                 ${line(timing.count)}`);

  const { id } = JSON.parse((await app.bridge("create_patient", { data: { name: "Bench" } })).ok);
  // The page's own work (a JSON number array of 5 million entries) is timed apart from the
  // bridge's: the ticker runs only while the host has the message.
  const stall = await app.driver.executeAsyncScript(
    `const [patientId, base64, done] = arguments;
     const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
     const start = performance.now();
     const message = JSON.stringify({ cmd: "save_insurance_card", args: { patientId, side: "front", fileBytes: Array.from(bytes), extension: "png" } });
     const built = performance.now();
     let last = built, longest = 0;
     const ticker = setInterval(() => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; }, 4);
     const ipc = window.webkit.messageHandlers.ipc;
     let answered = false, slowestOther = 0, others = 0;
     const saving = ipc.postMessage(message).finally(() => { answered = true; });
     (async () => {
       // Other commands keep being answered while the photo is written.
       while (!answered) {
         const t = performance.now();
         await ipc.postMessage(JSON.stringify({ cmd: "get_patient_count", args: {} }));
         slowestOther = Math.max(slowestOther, performance.now() - t);
         others++;
       }
     })();
     saving.then(() => {
       clearInterval(ticker);
       done({ size: bytes.length, chars: message.length, build: built - start, answer: performance.now() - built, longest, others, slowestOther });
     }, (e) => done({ error: e.message }));`,
    id,
    noisePng(1300, 1280).toString("base64"),
  );
  if (stall.error) throw new Error(stall.error);
  console.log(`5 MB card photo (${stall.size} bytes, ${(stall.chars / 1e6).toFixed(1)} MB of JSON):`);
  console.log(`  page builds the message in ${stall.build.toFixed(0)} ms; host answers ${stall.answer.toFixed(0)} ms later; longest page stall meanwhile ${stall.longest.toFixed(0)} ms`);
  console.log(`  ${stall.others} other commands answered meanwhile, the slowest in ${stall.slowestOther.toFixed(0)} ms`);
} finally {
  await app.close();
}
