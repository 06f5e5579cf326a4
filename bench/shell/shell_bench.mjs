// Shell benchmarks (figures, not tests), run by bench/shell/run under Xvfb. Each figure is
// printed beside its target:
//  1. start to first paint and to the sign-in screen complete: the app against MiniBrowser
//     showing the same built interface, each started fresh RUNS times, alternating (the app's
//     first paint is its window's own copy of the page's first frame, drawn while WebKit starts);
//  2. memory (RSS and PSS) of all processes of each, 3 s after start;
//  3. bridge round trip of a command that does no work and of a one-query command;
//  4. a 5 MB card picture and a 2 MB PDF sent to the host as bytes, with the page's longest
//     stall meanwhile, and the same picture as a JSON number array (the older path);
//  5. list_patients with 10,000 patients, the page's JSON parse included (the first call apart);
//  6. memory over a screen-heavy session: PSS of all the app's processes after the first and
//     after the last of 50 cycles through the patient list (500 patients), the schedule's month
//     and a superbill saved as PDF, each cycle ending on a light screen.
import { execFile } from "node:child_process";
import { createServer } from "node:http";
import { readFile, mkdtemp, readdir, readlink } from "node:fs/promises";
import { existsSync, realpathSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { extname, join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { appBinary, cloudBuilt, startApp } from "../../e2e/harness.mjs";
import { noisePng } from "../../e2e/png.mjs";
import { signIn } from "../../e2e/support/sign-in.mjs";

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

// Other work on the machine slows both browsers alike; the ratios are of the same run.
const load = () => loadavg().map((l) => l.toFixed(2)).join(" ");
const loadBefore = load();
// MiniBrowser runs its pages without WebKit's sandbox unless asked; the app always asks, and
// pays for bubblewrap and its bus proxy before the page can load. The sandboxed MiniBrowser is the
// like-for-like figure, reported beside the target's.
const miniBrowserEnv = { WEBKIT_DISABLE_COMPOSITING_MODE: "1", NO_AT_BRIDGE: "1" };
const results = { app: [], minibrowser: [], "mb sandboxed": [] };
for (let i = 0; i < runs; i++) {
  results.app.push(await measure(appBinary, [], appEnv));
  results.minibrowser.push(await measure(miniBrowser, [pageUrl], miniBrowserEnv));
  results["mb sandboxed"].push(await measure(miniBrowser, ["--enable-sandbox", pageUrl], miniBrowserEnv));
}
server.close();

const medianOf = (name, key) => median(results[name].map((r) => r[key]));
console.log(`start-up, ${runs} runs each, alternating (ms); load average ${loadBefore} before, ${load()} after:`);
for (const [name, list] of Object.entries(results)) {
  console.log(`  ${name.padEnd(12)} first paint: median ${medianOf(name, "paint_ms")}  all ${list.map((r) => r.paint_ms).join(" ")}`);
  console.log(`  ${"".padEnd(12)} screen complete: median ${medianOf(name, "complete_ms")}  all ${list.map((r) => r.complete_ms).join(" ")}`);
}
const paintRatio = medianOf("app", "paint_ms") / medianOf("minibrowser", "paint_ms");
report("start to first paint, app/MiniBrowser (medians)", paintRatio.toFixed(2), "≤ 0.70", paintRatio <= 0.7);
const completeRatio = medianOf("app", "complete_ms") / medianOf("minibrowser", "complete_ms");
report("start to sign-in screen complete (takes input), app", `${medianOf("app", "complete_ms")} ms (${completeRatio.toFixed(2)}× MB)`, "≤ 0.80× MB", completeRatio <= 0.8);
const sandboxedRatio = medianOf("app", "complete_ms") / medianOf("mb sandboxed", "complete_ms");
report("  against MiniBrowser with its sandbox too", `${sandboxedRatio.toFixed(2)}× (${medianOf("mb sandboxed", "complete_ms")} ms)`, "reported");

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
  await benchBytes(app, id);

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
  // The list is opened some time after the patients were written, not amid their garbage; the
  // first call, which also fills SQLite's cache and warms the page's engine, is reported apart.
  await new Promise((settled) => setTimeout(settled, 2000));
  const list = await app.driver.executeAsyncScript(`
    const done = arguments[0];
    const ipc = window.webkit.messageHandlers.ipc;
    (async () => {
      const times = [];
      let count = 0;
      for (let i = 0; i < 12; i++) {
        const start = performance.now();
        // As ui/host/bridge.ts reads it: JSON text, or a long result handed over already parsed.
        const reply = await ipc.postMessage(JSON.stringify({ cmd: "list_patients", args: {} }));
        count = (typeof reply === "string" ? JSON.parse(reply) : reply).length;
        times.push(performance.now() - start);
      }
      done({ times, count });
    })();`);
  const [first, ...after] = list.times;
  report(`list_patients with ${list.count} patients, page's parse included`, median(after).toFixed(0), "≤ 60", median(after) <= 60);
  report("  the first call", first.toFixed(0), "reported");
  console.log(`    each call in turn (ms): ${list.times.map((t) => t.toFixed(0)).join(" ")}`);
} finally {
  await app.close();
}

// --- 6. memory over a screen-heavy session ---------------------------------------------------

/** PSS and its anonymous part (KiB) of the app started on `dataDir` and of its web and network processes. */
async function appPss(dataDir) {
  // The command starts the window's own program in its place.
  const binaries = [realpathSync(appBinary), join(dirname(realpathSync(appBinary)), "velmora-window")];
  const readOr = (path, fallback) => readFile(path, "utf8").catch(() => fallback);
  const processes = [];
  for (const pid of (await readdir("/proc")).filter((name) => /^\d+$/.test(name))) {
    const [exe, environ, stat] = await Promise.all([
      // A binary rebuilt meanwhile reads as "<path> (deleted)".
      readlink(`/proc/${pid}/exe`).then((path) => path.replace(/ \(deleted\)$/, ""), () => ""),
      readOr(`/proc/${pid}/environ`, ""),
      readOr(`/proc/${pid}/stat`, ""),
    ]);
    const parent = Number(stat.split(") ").pop().split(" ")[1]);
    processes.push({ pid: Number(pid), exe, parent, own: environ.split("\0").includes(`VELMORA_DATA_DIR=${dataDir}`) });
  }
  // The window's process, not a command-line one (those end at once), and its helpers.
  const window = processes.find((p) => binaries.includes(p.exe) && p.own);
  if (!window) throw new Error("the app's process is not running");
  const total = { pss: 0, anon: 0 };
  for (const { pid } of processes.filter((p) => p.pid === window.pid || p.parent === window.pid)) {
    const rollup = await readOr(`/proc/${pid}/smaps_rollup`, "");
    total.pss += Number(rollup.match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);
    total.anon += Number(rollup.match(/^Pss_Anon:\s+(\d+)/m)?.[1] ?? 0);
  }
  return total;
}

async function memoryCycles(cycles = Number(process.env.CYCLES ?? 50)) {
  if (!cloudBuilt) return console.log("memory over 50 cycles: skipped, the stand-in cloud is not built");
  const app = await startApp();
  try {
    await signIn(app);
    await app.driver.manage().setTimeouts({ script: 5 * 60_000 });
    const localDate = (days) => new Date(Date.now() + days * 86_400_000).toISOString().slice(0, 10);
    // 500 patients, 20 of them in treatment so that the month is full and the list shows
    // their next sessions; one visit with its billing makes the superbill.
    const concurrently = async (count, make) => {
      const made = [];
      for (let i = 0; i < count; i += 6)
        made.push(...(await Promise.all(Array.from({ length: Math.min(6, count - i) }, (_, j) => make(i + j)))));
      return made;
    };
    const patients = await concurrently(500, (i) =>
      app.invoke("create_patient", {
        data: { name: `Cycle Patient ${i + 1}`, gender: i % 2 ? "female" : "male", dob: "1975-03-14", phone: "617-555-0100", allergies: i % 7 ? "" : "penicillin" },
      }),
    );
    const visits = await concurrently(20, (i) =>
      app.invoke("create_visit", { data: { patient_id: patients[i * 25].id, date: localDate(-3), chief_complaint: "Low back pain" } }),
    );
    await concurrently(20, (i) =>
      app.invoke("create_treatment_plan", {
        data: { patient_id: patients[i * 25].id, created_visit_id: visits[i].id, started_on: localDate(-14), weeks: 6, acupuncture_cadence: 2, herb_cadence_days: 7, visit_time: `${String(8 + (i % 10)).padStart(2, "0")}:00`, visit_duration_min: 45 },
      }),
    );
    await app.invoke("update_visit_billing", {
      visitId: visits[0].id,
      data: {
        pain_scale_pre: 6,
        icd10_codes: JSON.stringify([{ code: "M54.5", description: "Low back pain", rationale: "" }]),
        cpt_codes: JSON.stringify([{ code: "97810", description: "Acupuncture, initial 15 min", units: 1, fee: 80 }]),
      },
    });

    // One cycle in the page, moving as the user does (the top bar's links; the superbill, which
    // no link of the top bar reaches, through the router's history), never reloading, so that
    // whatever a screen leaves behind stays in the page: the list drawn with every patient, the
    // month drawn, the superbill saved as PDF, then the light settings screen.
    const cycle = () =>
      app.driver.executeAsyncScript(
        `const [visitId, done] = arguments;
         const until = (what, check) => new Promise((ok, fail) => {
           const timer = setTimeout(() => { watch.disconnect(); fail(new Error("not shown: " + what + " on " + location.pathname)); }, 60000);
           const watch = new MutationObserver(() => { if (check()) { clearTimeout(timer); watch.disconnect(); ok(); } });
           watch.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
           if (check()) { clearTimeout(timer); watch.disconnect(); ok(); }
         });
         const follow = (path) => document.querySelector(".top-bar a[href='" + path + "']").click();
         const button = (label) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === label);
         (async () => {
           if (location.pathname !== "/settings") follow("/settings");
           await until("the settings", () => document.querySelector(".settings"));
           follow("/patients");
           await until("500 patients", () => document.querySelector(".patient-list__count")?.textContent === "500 patients");
           // The list draws its cards as it is scrolled: down to the last of them.
           for (let i = 0; i < 100 && document.querySelectorAll(".patient-card").length < 500; i++) {
             document.querySelector(".layout__content").scrollTop = 1e9;
             await new Promise((ok) => setTimeout(ok, 50));
           }
           await until("500 patient cards", () => document.querySelectorAll(".patient-card").length === 500);
           document.querySelector(".layout__content").scrollTop = 0;
           follow("/schedule");
           await until("the month", () => document.querySelector(".schedule-chip") && !document.querySelector(".schedule__loading"));
           history.pushState(null, "", "/reports?visitId=" + visitId + "&type=superbill");
           dispatchEvent(new PopStateEvent("popstate"));
           await until("the superbill", () => button("Save PDF") && !button("Save PDF").disabled);
           button("Save PDF").click();
           await until("the saved notice", () => document.body.textContent.includes("Saved to patient folder"));
           follow("/settings");
           await until("the settings", () => document.querySelector(".settings"));
         })().then(() => done(null), (e) => done(String(e)));`,
        visits[0].id,
      );
    // Memory once the page has let go of what the cycle left: read every second until the
    // anonymous memory (the file part moves with whatever else the machine runs) holds within
    // 1 MiB over 4 readings, for at most 30 s.
    const settled = async () => {
      const readings = [];
      while (readings.length < 30) {
        await new Promise((ok) => setTimeout(ok, 1000));
        readings.push(await appPss(app.dataDir));
        const anon = readings.slice(-4).map((r) => r.anon);
        if (anon.length === 4 && Math.max(...anon) - Math.min(...anon) < 1024) break;
      }
      return readings.at(-1).pss;
    };

    const failure = await cycle();
    if (failure) throw new Error(failure);
    const first = await settled();
    const trend = [first];
    for (let i = 2; i <= cycles; i++) {
      const failed = await cycle();
      if (failed) throw new Error(`cycle ${i}: ${failed}`);
      if (i % 10 === 0 || i === cycles) trend.push(await settled());
    }
    const last = trend.at(-1);
    console.log(`memory over ${cycles} cycles (patient list of 500, the month, a superbill saved as PDF):`);
    console.log(`  PSS of the app's processes after cycle 1, then every 10th (MiB): ${trend.map((k) => (k / 1024).toFixed(0)).join(" ")}`);
    const growth = last / first;
    report(`PSS after ${cycles} cycles / after the first`, `${growth.toFixed(2)} (${(first / 1024).toFixed(0)} → ${(last / 1024).toFixed(0)} MiB)`, "≤ 1.20", growth <= 1.2);
  } finally {
    await app.close();
  }
}

await memoryCycles();

// Bytes as the interface sends them (ui/host/bridge.ts): POSTs to the host's scheme, in chunks of
// one upload above 1 MB. A ticker every 4 ms records the page's longest stall during each save;
// the first save of the session, when the page's memory is fresh, is reported on its own, and the
// ticker's longest gap at rest beside them as the floor.
async function benchBytes(app, patientId) {
  const bytes = await app.driver.executeAsyncScript(
    `const [patientId, base64, done] = arguments;
     const picture = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
     const pdf = new Uint8Array(2 * 1024 * 1024).map((_, i) => (i * 31) & 255);
     const chunkSize = 1024 * 1024;
     const post = async (address, body, headers) => {
       const r = await fetch(address, { method: "POST", body, headers });
       const text = await r.text();
       if (!r.ok || text.startsWith("<")) throw new Error(text);
     };
     const upload = async (name, args, bytes) => {
       const address = "velmora://localhost/ipc/" + name + "?" + encodeURIComponent(JSON.stringify(args));
       if (bytes.length <= chunkSize) return post(address, bytes.buffer);
       const id = crypto.randomUUID();
       for (let first = 0; first < bytes.length; first += chunkSize) {
         const chunk = bytes.subarray(first, first + chunkSize);
         await post(address, chunk, { "Velmora-Upload": id, "Content-Range": "bytes " + first + "-" + (first + chunk.length - 1) + "/" + bytes.length });
       }
     };
     const timed = async (work) => {
       const ticks = [];
       const ticker = setInterval(() => ticks.push(performance.now()), 4);
       await new Promise((r) => setTimeout(r, 30));
       const start = performance.now();
       await work();
       const end = performance.now();
       await new Promise((r) => setTimeout(r, 10));
       clearInterval(ticker);
       let longest = 0;
       for (let i = 1; i < ticks.length; i++) if (ticks[i] > start && ticks[i - 1] < end) longest = Math.max(longest, ticks[i] - ticks[i - 1]);
       return { ms: end - start, longest };
     };
     (async () => {
       const card = [], document = [], rest = [];
       for (let i = 0; i < 8; i++) {
         rest.push(await timed(() => new Promise((r) => setTimeout(r, 40))));
         card.push(await timed(() => upload("save_insurance_card", { patientId, side: "front", extension: "png" }, picture)));
         document.push(await timed(() => upload("save_patient_file_bytes", { patientId, filename: "bench.pdf" }, pdf)));
       }
       done({ size: picture.length, card, document, rest });
     })().catch((e) => done({ error: e.message }));`,
    patientId,
    noisePng(1300, 1280).toString("base64"),
  );
  // A build from before the byte path answers its address with the interface, not a result.
  if (bytes.error) return console.log(`bytes to the host: not available in this build (${bytes.error.slice(0, 60)})`);
  const [first, ...card] = bytes.card;
  const of = (list, key) => median(list.map((r) => r[key]));
  console.log(`bytes to the host (ms; medians of ${card.length} saves after the first):`);
  report(`5 MB card picture (${bytes.size} bytes) saved, answer back`, of(card, "ms").toFixed(0), "≤ 100", of(card, "ms") <= 100);
  report("longest page stall during a save (ticker every 4 ms)", `${of(card, "longest").toFixed(0)} (worst ${Math.max(...card.map((r) => r.longest)).toFixed(0)})`, "≤ 16", of(card, "longest") <= 16);
  report("first save of the session: time, longest stall", `${first.ms.toFixed(0)}, ${first.longest.toFixed(0)}`, "reported");
  report("the ticker's longest gap at rest (floor)", of(bytes.rest, "longest").toFixed(0), "reported");
  report("2 MB PDF saved, answer back", of(bytes.document, "ms").toFixed(0), "≤ 50", of(bytes.document, "ms") <= 50);
}
