// Interface benchmarks (figures, not tests), run by bench/ui/run under Xvfb in the real window.
// Each figure is printed beside its target:
//  1. the schedule's month view with 2,000 sessions in the loaded month: from the click that
//     shows the month to the grid in the page (the range's load and the render), and the render
//     alone (from the host's answer to the grid);
//  2. the conflict marks (and the side-by-side lanes) of a day with 60 timed acupuncture
//     sessions: the schedule's own functions, bundled and run in the page's engine;
//  3. the patient detail of a patient with 200 visits and a 12-week plan: from the click on the
//     patient to the page with every load answered and drawn, split into the time to the first
//     load asked, the loads, and the drawing; the style and layout that follow are shown apart,
//     and the visit summaries the page reads beside the whole visits.
// The data is written through the page's bridge, the same command table `velmora --invoke`
// runs, in one script per batch (a process per row would take minutes).
import { readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { cloudBuilt, startApp } from "../../e2e/harness.mjs";
import { followLink, signIn } from "../../e2e/support/sign-in.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const ui = join(root, "ui");
const runs = Number(process.env.RUNS ?? 7);
if (!cloudBuilt) throw new Error("the stand-in cloud is not built: run ./scripts/build first");

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(value < 10 ? 2 : 0)} ms`;
const line = (label, measured, target = "") =>
  console.log(`  ${label.padEnd(62)} ${measured.padStart(24)}${target ? `   target ${target}` : ""}`);

const pad = (n) => String(n).padStart(2, "0");
const now = new Date();
const month = `${now.getFullYear()}-${pad(now.getMonth() + 1)}`;
const monthDays = new Date(now.getFullYear(), now.getMonth() + 1, 0).getDate();
const busyDay = `${month}-15`;
const times = Array.from({ length: 12 }, (_, i) => `${pad(8 + i)}:${i % 2 ? "30" : "00"}`);

/** The schedule's module bundled for the page, exposed there as `window.scheduleSessions`. */
async function scheduleModule() {
  const vite = await import(pathToFileURL(createRequire(join(ui, "package.json")).resolve("vite")));
  const built = await vite.build({
    configFile: false,
    root: ui,
    logLevel: "silent",
    build: {
      write: false,
      minify: true,
      lib: { entry: join(ui, "schedule/schedule-sessions.ts"), formats: ["iife"], name: "scheduleSessions" },
    },
  });
  return (Array.isArray(built) ? built[0] : built).output[0].code;
}

/**
 * CPU time (ms) used so far by the processes this script started (the app's UI, web and network
 * processes, WebKitWebDriver, the stand-in cloud). On a busy machine the wall-clock figures
 * include time spent waiting for a core; this one does not.
 */
function cpuOfChildren() {
  const stats = new Map();
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      // Fields after the command name, which may itself hold spaces and parentheses.
      const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ").pop().split(" ");
      stats.set(Number(pid), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // The process ended while the list was read.
    }
  }
  const mine = new Set([process.pid]);
  let ticks = 0;
  for (let grown = true; grown; ) {
    grown = false;
    for (const [pid, stat] of stats) {
      if (!mine.has(pid) && mine.has(stat.parent)) {
        mine.add(pid);
        ticks += stat.ticks;
        grown = true;
      }
    }
  }
  // Counted in clock ticks of 10 ms.
  return ticks * 10;
}

/** One command asked `runs` times with nothing drawn: the host's answer, and its parsing in the page. */
async function answerTimes(app, cmd, args) {
  const figures = await app.driver.executeAsyncScript(
    `const [message, runs, done] = arguments;
     const ipc = window.webkit.messageHandlers.ipc;
     (async () => {
       const figures = [];
       for (let i = 0; i < runs; i++) {
         const start = performance.now();
         const reply = await ipc.postMessage(message);
         const answered = performance.now();
         // A long answer comes already parsed: its parsing is in the answer's time.
         const text = typeof reply === "string" ? reply : JSON.stringify(reply);
         if (typeof reply === "string") JSON.parse(reply);
         figures.push({ answer: answered - start, parse: typeof reply === "string" ? performance.now() - answered : 0, size: text.length });
       }
       return figures;
     })().then(done, (e) => done({ error: String(e) }));`,
    JSON.stringify({ cmd, args }),
    runs,
  );
  if (figures.error) throw new Error(figures.error);
  return figures;
}

/** Runs `calls` ([cmd, args] pairs) through the bridge in the page, in order. */
async function batch(app, calls) {
  const answers = await app.driver.executeAsyncScript(
    `const [calls, done] = arguments;
     const ipc = window.webkit.messageHandlers.ipc;
     (async () => {
       const answers = [];
       for (const [cmd, args] of calls) {
         // A long answer comes already parsed.
         const reply = await ipc.postMessage(JSON.stringify({ cmd, args }));
         answers.push(typeof reply === "string" ? JSON.parse(reply) : reply);
       }
       return answers;
     })().then(done, (e) => done({ error: String(e) }));`,
    calls,
  );
  if (answers.error) throw new Error(answers.error);
  return answers;
}

const diagnosis = (i) =>
  JSON.stringify({
    patterns: [
      { pattern_name_cn: i % 3 ? "肝郁气滞" : "脾虚湿困", pattern_name_en: i % 3 ? "Liver Qi Stagnation" : "Spleen Deficiency with Dampness", confidence: 0.82, framework: "脏腑辨证", explanation: "情志不畅，肝失疏泄，气机郁滞。".repeat(4) },
      { pattern_name_cn: "心脾两虚", pattern_name_en: "Heart and Spleen Deficiency", confidence: 0.4, framework: "脏腑辨证", explanation: "思虑过度，劳伤心脾。".repeat(4) },
    ],
    herbal_treatment: [
      {
        formula_name_cn: ["逍遥散", "归脾汤", "柴胡疏肝散", "四君子汤"][i % 4],
        formula_name_en: ["Xiaoyao San", "Guipi Tang", "Chaihu Shugan San", "Sijunzi Tang"][i % 4],
        rationale: "疏肝解郁，健脾和营。".repeat(3),
        modifications: "加郁金10g",
        composition: ["柴胡", "当归", "白芍", "白术", "茯苓", "炙甘草", "薄荷", "生姜"].map((herb) => ({ herb, herb_en: `${herb} (en)`, dosage: "10g" })),
      },
    ],
    acupuncture_treatment: ["足三里", "三阴交", "太冲", "合谷", "内关", "百会"].map((point, n) => ({ point_name_cn: point, point_name_en: `Point ${n}`, point_code: `P${n}`, indication: "健脾益气", technique: "平补平泻" })),
    dietary_advice: ["少食生冷", "规律作息"],
    safety_warnings: [{ severity: "low", message: "孕妇慎用" }],
  });

const app = await startApp();
try {
  await signIn(app);
  const bundle = await scheduleModule();

  // --- seeding: a patient with 200 visits and a 12-week plan ------------------------------------
  const [patient] = await batch(app, [["create_patient", { data: { name: "Bench Long Course", gender: "female", dob: "1970-01-01", allergies: "None" } }]]);
  const days = Array.from({ length: 200 }, (_, i) => {
    const d = new Date(now);
    d.setDate(d.getDate() - 2 * (200 - i));
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  });
  const history = await batch(
    app,
    days.map((date, i) => [
      "create_visit",
      {
        data: {
          patient_id: patient.id,
          date,
          time: times[i % times.length],
          chief_complaint: "Recurring tension headaches with poor sleep and irritability",
          symptoms: JSON.stringify(["insomnia", "irritability", "headache"]),
          tongue: JSON.stringify({ color: "淡红", coating: "薄白", shape: "齿痕", moisture: "适中", zones: { tip: "", center: "", root: "", sides: "" }, has_photo: false }),
          pulse: JSON.stringify({ rate: "72", quality: "弦,细", positions: {} }),
        },
      },
    ]),
  );
  await batch(app, history.map((v, i) => ["save_diagnosis_to_visit", { visitId: v.id, diagnosisJson: diagnosis(i) }]));
  const start = new Date(now);
  start.setDate(start.getDate() - 28);
  await batch(app, [
    [
      "create_treatment_plan",
      {
        data: {
          patient_id: patient.id,
          created_visit_id: history[history.length - 1].id,
          started_on: `${start.getFullYear()}-${pad(start.getMonth() + 1)}-${pad(start.getDate())}`,
          weeks: 12,
          formula_json: JSON.stringify({ name: "逍遥散", herbs: ["柴胡", "当归", "白芍", "白术", "茯苓", "炙甘草", "薄荷", "生姜", "郁金"].map((herb) => ({ herb, dose: "10g" })) }),
          acupoints_json: JSON.stringify({ points: ["足三里", "三阴交", "太冲", "合谷"].map((name) => ({ name, laterality: "bilateral", technique: "needle", retention_min: 20 })) }),
          acupuncture_cadence: 3,
          herb_cadence_days: 7,
          visit_time: "10:00",
          visit_duration_min: 45,
        },
      },
    ],
  ]);

  // --- seeding: a month with 2,000 sessions, 60 of them timed acupuncture on the 15th -----------
  const perPlan = monthDays + Math.ceil(monthDays / 7);
  const plans = Math.min(59, Math.floor((2000 - 60) / perPlan));
  const patients = await batch(app, Array.from({ length: plans }, (_, i) => ["create_patient", { data: { name: `Bench Patient ${i + 1}` } }]));
  const visits = await batch(app, patients.map((p) => ["create_visit", { data: { patient_id: p.id, date: `${month}-01` } }]));
  const created = await batch(
    app,
    patients.map((p, i) => [
      "create_treatment_plan",
      {
        data: {
          patient_id: p.id,
          created_visit_id: visits[i].id,
          started_on: `${month}-01`,
          weeks: 5,
          formula_json: JSON.stringify({ name: "逍遥散", herbs: [{ herb: "柴胡", dose: "10g" }] }),
          acupuncture_cadence: 7,
          herb_cadence_days: 7,
          visit_time: times[i % times.length],
          visit_duration_min: 45,
        },
      },
    ]),
  );
  const add = (i, date) => [
    "add_plan_session",
    { planId: created[i % plans].id, patientId: patients[i % plans].id, kind: "acupuncture", scheduledDate: date, scheduledTime: times[(i * 5) % times.length], durationMin: 30 },
  ];
  const monthRows = async () => (await batch(app, [["list_sessions_in_range", { start: `${month}-01`, end: `${month}-${monthDays}` }]]))[0];
  const timedOn = (rows, date) => rows.filter((r) => r.scheduled_date === date && r.kind === "acupuncture" && r.scheduled_time);
  // The month is topped up to the counts wanted: the 15th first, then the days before it.
  const seeded = await monthRows();
  const extra = [];
  for (let i = timedOn(seeded, busyDay).length; i < 60; i++) extra.push(add(i, busyDay));
  for (let i = 0; seeded.length + extra.length < 2000; i++) extra.push(add(i, `${month}-${pad(1 + (i % 14))}`));
  await batch(app, extra);
  const rows = await monthRows();
  const busy = timedOn(rows, busyDay);
  if (rows.length !== 2000 || busy.length !== 60) throw new Error(`seeded ${rows.length} sessions, ${busy.length} on ${busyDay}`);


  console.log(`interface figures in the real window, median of ${runs} runs (best … worst):`);

  // --- 1. the month view ------------------------------------------------------------------------
  await followLink(app.driver, "a[href='/schedule']", "/schedule");
  await app.driver.wait(async () => app.driver.executeScript(`return document.querySelector("[data-testid=count-upcoming]") !== null`), 15000);
  const month1 = [];
  const monthCpu = cpuOfChildren();
  for (let i = 0; i < runs; i++) {
    // From the next month (few rows) back to the seeded one: the click, the load, the grid.
    const figures = await app.driver.executeAsyncScript(
      `const done = arguments[0];
       const buttons = [...document.querySelectorAll(".schedule__bar > button")];
       const [prev, , next] = buttons;
       const total = () => ["upcoming", "overdue", "done"].map((k) => Number(document.querySelector("[data-testid=count-" + k + "] b").textContent)).reduce((a, b) => a + b);
       const until = (check) => new Promise((ok, fail) => {
         if (check()) return ok(performance.now());
         const watch = new MutationObserver(() => { if (check()) { clearTimeout(timer); watch.disconnect(); ok(performance.now()); } });
         watch.observe(document.body, { subtree: true, childList: true, characterData: true });
         const timer = setTimeout(() => { watch.disconnect(); fail(new Error("not drawn: " + check + " in " + location.pathname + ": " + document.querySelector("main")?.innerText.slice(0, 120).replaceAll(String.fromCharCode(10), " | "))); }, 10000);
       });
       const ipc = window.webkit.messageHandlers.ipc;
       const post = ipc.postMessage;
       let asked = 0;
       let answered = 0;
       ipc.postMessage = function (message) {
         const ranged = message.includes('"list_sessions_in_range"');
         if (ranged) asked = performance.now();
         return post.call(ipc, message).then((reply) => { if (ranged) answered = performance.now(); return reply; });
       };
       (async () => {
         next.click();
         await until(() => total() !== 2000 && !document.querySelector(".schedule__loading"));
         const clicked = performance.now();
         prev.click();
         const drawn = await until(() => total() === 2000 && document.querySelectorAll(".schedule-chip").length > 0 && !document.querySelector(".schedule__loading"));
         ipc.postMessage = post;
         return { total: drawn - clicked, ask: asked - clicked, answer: answered - asked, render: drawn - answered };
       })().then(done, (e) => done({ error: String(e) }));`,
    );
    if (figures.error) throw new Error(figures.error);
    month1.push(figures);
  }
  const monthCpuPerRound = (cpuOfChildren() - monthCpu) / runs;
  const answers = await answerTimes(app, "list_sessions_in_range", { start: `${month}-01`, end: `${month}-${monthDays}` });
  const hostLines = (cmd, figures) => {
    line(`${cmd} alone (${(figures[0].size / 1e6).toFixed(2)} MB of JSON)`, spread(figures.map((f) => f.answer)));
    line("  parsing its answer in the page", spread(figures.map((f) => f.parse)));
  };
  const spread = (values) => `${ms(median(values))} (${ms(Math.min(...values))} … ${ms(Math.max(...values))})`;
  console.log("schedule, month view with 2,000 sessions in the month:");
  const part = (key) => spread(month1.map((f) => f[key]));
  line("render: the host's answer to the grid in the page", part("render"), "< 50 ms");
  line("click on the month to the grid in the page", part("total"));
  line("  of which: click to the range asked", part("ask"));
  line("  of which: the range asked to its answer", part("answer"));
  line("  CPU time of the app's processes per round (next month and back)", ms(monthCpuPerRound));
  hostLines("list_sessions_in_range", answers);

  // --- 2. the conflict marks of a 60-session day ------------------------------------------------
  const marks = await app.driver.executeScript(
    `${bundle}
     const [day] = arguments;
     const { conflictingIds, timelineLanes } = scheduleSessions;
     const time = (fn) => {
       const rounds = [];
       for (let r = 0; r < 15; r++) {
         const start = performance.now();
         for (let i = 0; i < 1000; i++) fn(day);
         rounds.push((performance.now() - start) / 1000);
       }
       rounds.sort((a, b) => a - b);
       return { median: rounds[7], best: rounds[0], worst: rounds[14] };
     };
     return { marked: conflictingIds(day).size, conflicts: time(conflictingIds), lanes: time(timelineLanes) };`,
    busy,
  );
  const perCall = (t) => `${t.median.toFixed(4)} ms (${t.best.toFixed(4)} … ${t.worst.toFixed(4)})`;
  console.log(`schedule, a day of 60 timed acupuncture sessions (${marks.marked} marked), per call, 15 rounds of 1,000:`);
  line("conflict marks", perCall(marks.conflicts), "< 1 ms");
  line("side-by-side lanes", perCall(marks.lanes));

  // --- 3. the patient detail --------------------------------------------------------------------
  // The practice was filled behind the interface's back: a fresh page keeps no list read before.
  await app.driver.navigate().refresh();
  await followLink(app.driver, "a[href='/patients']", "/patients");
  const open = [];
  let openCpu = 0;
  for (let i = 0; i <= runs; i++) {
    if (i === 1) openCpu = cpuOfChildren();
    const figures = await app.driver.executeAsyncScript(
      `const [id, done] = arguments;
       const until = (check) => new Promise((ok, fail) => {
         if (check()) return ok(performance.now());
         const watch = new MutationObserver(() => { if (check()) { clearTimeout(timer); watch.disconnect(); ok(performance.now()); } });
         watch.observe(document.body, { subtree: true, childList: true, characterData: true });
         const timer = setTimeout(() => { watch.disconnect(); fail(new Error("not drawn: " + check + " in " + location.pathname + ": " + document.querySelector("main")?.innerText.slice(0, 120).replaceAll(String.fromCharCode(10), " | "))); }, 10000);
       });
       const link = () => document.querySelector('a[href="/patients/detail?id=' + id + '"]');
       const ipc = window.webkit.messageHandlers.ipc;
       const post = ipc.postMessage;
       let asked = 0;
       let answered = 0;
       (async () => {
         // The list is drawn and the detail's last drawing gone; the long-standing patient, the
         // first made, is near the end of the list, drawn as the list is scrolled.
         await until(() => document.querySelector(".patient-card") !== null && document.querySelector("[data-testid=visit-count]") === null);
         for (let i = 0; i < 50 && link() === null; i++) {
           document.querySelector(".layout__content").scrollTop = 1e9;
           await new Promise((ok) => setTimeout(ok, 50));
         }
         await until(() => link() !== null);
         ipc.postMessage = function (message) {
           asked ||= performance.now();
           return post.call(ipc, message).then((reply) => { answered = performance.now(); return reply; });
         };
         const clicked = performance.now();
         link().click();
         const drawn = await until(() =>
           document.querySelector("[data-testid=visit-count]")?.textContent === "200" &&
           document.querySelector("[data-testid=plan-day]") !== null &&
           document.querySelectorAll(".plan-calendar [role=img]").length > 0 &&
           document.querySelector("[data-testid=adherence]") !== null);
         // The page is in the document; its style and layout are worked out when next asked for.
         document.body.offsetHeight;
         const laidOut = performance.now();
         ipc.postMessage = post;
         document.querySelector("a[href='/patients']").click();
         await until(() => location.pathname === "/patients");
         return { total: drawn - clicked, ask: asked - clicked, answer: answered - asked, render: drawn - answered, layout: laidOut - drawn };
       })().then(done, (e) => { ipc.postMessage = post; done({ error: String(e) }); });`,
      patient.id,
    );
    if (figures.error) throw new Error(figures.error);
    open.push(figures);
  }
  // The first opening also fetches the screen's code; the rest find it loaded.
  const [first, ...again] = open;
  const step = (key) => spread(again.map((f) => f[key]));
  console.log("patient detail, 200 visits and a 12-week plan (click to everything loaded and drawn):");
  line("first opening (the screen's code fetched too)", ms(first.total), "< 150 ms");
  line("openings after it", step("total"), "< 150 ms");
  line("  of which: click to the first load asked", step("ask"));
  line("  of which: the first load asked to the last answer", step("answer"));
  line("  of which: the last answer to the page in the document", step("render"));
  line("  then: the page's style and layout", step("layout"));
  line("  CPU time of the app's processes per opening and return to the list", ms((cpuOfChildren() - openCpu) / runs));
  hostLines("list_visit_summaries", await answerTimes(app, "list_visit_summaries", { patientId: patient.id }));
  hostLines("list_visits", await answerTimes(app, "list_visits", { patientId: patient.id }));
} finally {
  await app.close();
}
