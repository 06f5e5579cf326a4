// A decade-sized practice (figures, not tests), run by bench/decade/run under Xvfb. A practice
// that kept Velmora ten years (generate.py: 5,000 patients, 100,000 visits with 4 KB diagnoses,
// 2,000 plans, some 190,000 sessions, cards and claim files; a 540 MB database) is measured:
//  1. the command line on the day's first start: `--invoke get_patient_count`;
//  2. process start to the patient list drawn, with a stored sign-in, on the day's first start
//     (the day's copy then runs behind it) and on a start whose copy is already taken;
//  3. the day's copy: its size beside the database's, and how much longer the window's commands
//     take while it runs than over the same span of a start without a copy;
//  4. each screen opened in the window: the patient list, the detail of the patient with 200
//     visits, the visit history, the schedule's month and day at their busiest, analytics, the
//     claim files and the report built for a visit.
import { execFile } from "node:child_process";
import { existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { loadavg, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { appBinary, cloudBuilt, startApp } from "../../e2e/harness.mjs";
import { signIn } from "../../e2e/support/sign-in.mjs";

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");
const runs = Number(process.env.RUNS ?? 5);
if (!cloudBuilt) throw new Error("the stand-in cloud is not built: run ./scripts/build first");

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const verdict = (met) => (met ? "met" : "NOT met");
function report(what, measured, target, met) {
  console.log(`  ${what.padEnd(60)} ${measured.padEnd(30)} target ${target.padEnd(12)} ${met === undefined ? "" : verdict(met)}`);
}

// --- the practice, built once ---
const practice = process.env.DECADE_DATA ?? join(root, "build/bench-data/decade");
const infoFile = `${practice}.json`;
if (!existsSync(infoFile)) {
  console.log(`building the decade practice in ${practice} (once)…`);
  await rm(practice, { recursive: true, force: true });
  await mkdir(dirname(practice), { recursive: true });
  const { stdout } = await run("python3", [join(here, "generate.py"), appBinary, practice], { maxBuffer: 1 << 20 });
  writeFileSync(infoFile, stdout);
}
// A practice kept from an older build is brought to this build's schema once, here, as a clinic's
// file is at its first start after an update: otherwise every start measured below would carry
// that one-off migration and the safety copy taken before it.
await run(appBinary, ["--invoke", "get_patient_count"], { env: { ...process.env, VELMORA_DATA_DIR: practice } });
await rm(join(practice, "backups"), { recursive: true, force: true });
const info = JSON.parse(readFileSync(infoFile, "utf8"));
const databaseBytes = statSync(join(practice, "tcm_patients.db")).size;
console.log(
  `practice: ${info.patients} patients, ${info.visits} visits, ${info.plans} plans, ${info.sessions} sessions; ` +
    `database ${(databaseBytes / 1e6).toFixed(0)} MB; busiest month ${info.busiestMonth} (${info.busiestMonthSessions} sessions); ` +
    `load average ${loadavg().map((l) => l.toFixed(2)).join(" ")}`,
);

/** A fresh copy of the practice in `dir`, as it is before the day's first start: no copies yet. */
async function copyPractice(dir) {
  await rm(dir, { recursive: true, force: true });
  await run("cp", ["-a", practice, dir]);
}

// --- 1. the command line ---
const scratch = await mkdtemp(join(tmpdir(), "velmora-decade-"));
const cliData = join(scratch, "cli");
await copyPractice(cliData);
const cliTimes = [];
for (let i = 0; i < runs; i++) {
  await rm(join(cliData, "backups"), { recursive: true, force: true });
  const start = performance.now();
  await run(appBinary, ["--invoke", "get_patient_count"], { env: { ...process.env, VELMORA_DATA_DIR: cliData } });
  cliTimes.push(performance.now() - start);
}
await rm(cliData, { recursive: true, force: true });
console.log("command line:");
report("--invoke get_patient_count, the day's first start (median)", `${median(cliTimes).toFixed(0)} ms`, "≤ 200 ms", median(cliTimes) <= 200);

// --- 4. the screens, and 3. the day's copy, in one signed-in window ---
const app = await startApp({ prepare: copyPractice });
await app.driver.manage().setTimeouts({ script: 120_000 });
await signIn(app);

/**
 * Opens `path` through the router as a link would and answers the milliseconds from the click to
 * the frame after the screen is there: `atLeast` elements match `css` (and the first one reads
 * `text`, when given). The page's content policy allows no script made from text, so the test is
 * data.
 */
async function open(path, { css, atLeast = 1, text }) {
  return app.driver.executeAsyncScript(
    `const [path, css, atLeast, text, done] = arguments;
     const holds = () => {
       const found = document.querySelectorAll(css);
       return found.length >= atLeast && (text === null || found[0].textContent === text);
     };
     const start = performance.now();
     history.pushState(null, "", path);
     dispatchEvent(new PopStateEvent("popstate"));
     const look = () => (holds() ? requestAnimationFrame(() => done(performance.now() - start)) : requestAnimationFrame(look));
     look();`,
    path,
    css,
    atLeast,
    text ?? null,
  );
}
const light = () => open("/account", { css: ".admin-screen" });
const [year, month] = info.busiestMonth.split("-").map(Number);
const now = new Date();
const monthsBack = (now.getFullYear() - year) * 12 + now.getMonth() + 1 - month;
const screens = [
  ["the patient list (5,000)", "/patients", { css: ".patient-card" }],
  ["the detail of the patient with 200 visits", `/patients/detail?id=${info.patientId}`, { css: "[data-testid=visit-count]", text: "200" }],
  ["the visit history (200 visits)", `/patients/${info.patientId}/visits`, { css: ".visit-entry__when", atLeast: 200 }],
  ["the claim files", `/claim/files?patientId=${info.patientId}`, { css: "[data-testid=file-count]" }],
  ["analytics", "/analytics", { css: ".analytics" }],
  ["the report built for a visit", `/reports?visitId=${info.visitId}`, { css: ".report__head" }],
];
const timings = new Map();
for (let i = 0; i < runs; i++) {
  for (const [label, path, ready] of screens) {
    await light();
    timings.set(label, [...(timings.get(label) ?? []), await open(path, ready)]);
  }
  // The busiest month: the schedule opens on this month, and steps back to it.
  await light();
  await open("/schedule", { css: ".schedule-month__cell" });
  const back = await app.driver.executeAsyncScript(
    `const [steps, done] = arguments;
     const previous = document.querySelector(".schedule__bar > button.btn");
     const start = performance.now();
     for (let s = 0; s < steps; s++) previous.click();
     const look = () => document.querySelector('.schedule-month__cell[data-date="${info.busiestMonth}-15"]')
       && !document.querySelector(".schedule__loading") && document.querySelectorAll(".schedule-chip").length > 0
       ? requestAnimationFrame(() => done(performance.now() - start)) : requestAnimationFrame(look);
     look();`,
    monthsBack,
  );
  timings.set(`the schedule's busiest month (${info.busiestMonthSessions} sessions)`, [
    ...(timings.get(`the schedule's busiest month (${info.busiestMonthSessions} sessions)`) ?? []),
    back,
  ]);
  const day = await app.driver.executeAsyncScript(
    `const done = arguments[0];
     const cells = [...document.querySelectorAll(".schedule-month__cell")];
     const busiest = cells.sort((a, b) => b.querySelectorAll(".schedule-chip").length - a.querySelectorAll(".schedule-chip").length)[0];
     const start = performance.now();
     busiest.click();
     const look = () => document.querySelectorAll("[data-testid=timeline-block]").length > 0
       ? requestAnimationFrame(() => done(performance.now() - start)) : requestAnimationFrame(look);
     look();`,
  );
  timings.set("the schedule's busiest day", [...(timings.get("the schedule's busiest day") ?? []), day]);
}
console.log(`screens, ${runs} openings each (median, from the click to the drawn frame):`);
for (const [label, values] of timings) {
  report(label, `${median(values).toFixed(0)} ms  (all ${values.map((v) => v.toFixed(0)).join(" ")})`, "≤ 150 ms", median(values) <= 150);
}

// The day's copy of the 540 MB database, taken behind the window after a restart: the window's
// commands while it runs against the same span of a start without a copy, each beyond its
// settled time. The copy waits out the window's first seconds, which are slower anyway (code
// still compiling, the first screen's reads); only the calls made while it runs are its doing.
const today = new Date().toISOString().slice(0, 10);
const dailyFolder = join(app.dataDir, "backups", "daily");
const copyFile = join(dailyFolder, `tcm_patients_${today}.db.zst`);
const calls = [
  ["get_patient", { id: info.patientId }],
  ["list_visit_summaries", { patientId: info.patientId }],
  ["list_patients", {}],
];
/** The window's calls, one round after another for `until` ms: [[begun (epoch ms), cmd, ms]]. */
async function commandCalls(until) {
  return app.driver.executeAsyncScript(
    `const [calls, until, done] = arguments;
     const ipc = window.webkit.messageHandlers.ipc;
     const made = [];
     (async () => {
       const end = performance.now() + until;
       do {
         for (const [cmd, args] of calls) {
           const begun = Date.now();
           const start = performance.now();
           await ipc.postMessage(JSON.stringify({ cmd, args })).catch(() => {});
           made.push([begun, cmd, performance.now() - start]);
         }
       } while (performance.now() < end);
       done(made);
     })();`,
    calls,
    until,
  );
}
const byCommand = (made) => Object.fromEntries(calls.map(([cmd]) => [cmd, made.filter(([, c]) => c === cmd).map(([, , ms]) => ms)]));
const within = (made, from, to) => made.filter(([begun, , ms]) => begun >= from && begun + ms <= to);

await app.restart(() => rm(join(app.dataDir, "backups"), { recursive: true, force: true }));
const restarted = Date.now();
// The copy has begun once its folder is made, and has ended once the copy stands under its name.
const copySpan = {};
const watch = setInterval(() => {
  copySpan.began ??= existsSync(dailyFolder) ? Date.now() : undefined;
  copySpan.ended ??= existsSync(copyFile) ? Date.now() : undefined;
}, 10);
const made = [];
while (!copySpan.ended && Date.now() - restarted < 120_000) made.push(...(await commandCalls(500)));
clearInterval(watch);
const during = byCommand(within(made, copySpan.began, copySpan.ended));
const after = byCommand(await commandCalls(3000));
await app.restart(async () => {});
const controlStart = Date.now();
const control = [];
while (Date.now() - controlStart < copySpan.ended - restarted) control.push(...(await commandCalls(500)));
const without = byCommand(within(control, controlStart + copySpan.began - restarted, controlStart + copySpan.ended - restarted));
const settled = byCommand(await commandCalls(3000));
console.log(
  `the day's copy (begun ${((copySpan.began - restarted) / 1000).toFixed(1)} s and written ${((copySpan.ended - restarted) / 1000).toFixed(1)} s after the restart):`,
);
const copyBytes = existsSync(copyFile) ? statSync(copyFile).size : NaN;
const share = copyBytes / databaseBytes;
report(
  "a compressed copy beside the database",
  `${(copyBytes / 1e6).toFixed(1)} MB of ${(databaseBytes / 1e6).toFixed(0)} MB (${(share * 100).toFixed(1)} %)`,
  "≤ 10 %",
  share <= 0.1,
);
for (const [cmd] of calls) {
  if (!during[cmd].length || !without[cmd].length) continue;
  const slowest = Math.max(...during[cmd]) - median(after[cmd]);
  const slowestWithout = Math.max(...without[cmd]) - median(settled[cmd]);
  report(
    `${cmd}: slowest beyond settled, during the copy / that span without`,
    `${slowest.toFixed(0)} / ${slowestWithout.toFixed(0)} ms (medians +${(median(during[cmd]) - median(after[cmd])).toFixed(0)} / +${(median(without[cmd]) - median(settled[cmd])).toFixed(0)}; n=${during[cmd].length}/${without[cmd].length})`,
    "copy ≤ +50 ms",
    slowest - slowestWithout <= 50,
  );
}

// --- 2. start to the patient list drawn, with the stored sign-in ---
await app.driver.quit();
const probe = join(scratch, "paint_probe");
await run("c++", ["-std=c++20", "-O2", join(root, "bench/shell/paint_probe.cpp"), "-lX11", "-o", probe]);
const probeData = join(scratch, "probe");
await copyPractice(probeData);
const env = { ...process.env, VELMORA_DATA_DIR: probeData, VELMORA_API_BASE_URL: app.cloud.apiBaseUrl };
const starts = { first: [], later: [] };
for (let i = 0; i < runs; i++) {
  for (const kind of ["first", "later"]) {
    if (kind === "first") await rm(join(probeData, "backups"), { recursive: true, force: true });
    else {
      await mkdir(join(probeData, "backups", "daily"), { recursive: true });
      writeFileSync(join(probeData, "backups", "daily", `tcm_patients_${today}.db.zst`), "");
    }
    const { stdout } = await run(probe, ["4", appBinary], { env });
    starts[kind].push(Number(stdout.match(/complete_ms (\d+)/)[1]));
  }
}
console.log("start to the patient list drawn (median of the screen's last change):");
report("the day's first start (the copy runs behind it)", `${median(starts.first)} ms  (all ${starts.first.join(" ")})`, "≤ 1500 ms", median(starts.first) <= 1500);
report("a later start of the day", `${median(starts.later)} ms  (all ${starts.later.join(" ")})`, "≤ 1500 ms", median(starts.later) <= 1500);

await app.close();
await rm(scratch, { recursive: true, force: true });
