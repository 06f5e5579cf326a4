// A patient whose insurance plan covers 20 acupuncture sessions a year, with 18 done this year,
// gets a 12-week plan of two sessions a week: the plan editor counts, the calendar and the
// schedule mark the sessions past coverage (this year's from the plan's 3rd on; the count
// starts again on 1 January), the superbill of a visit past coverage warns, the schedule goes
// out as an iCalendar file that Python's icalendar reads, and Settings keeps one current.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readdir, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { promisify } from "node:util";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import * as page from "../support/page.mjs";
import { localDate } from "../support/page.mjs";
import { screenshotAfterFrame } from "../support/screenshot.mjs";
import { signIn } from "../support/sign-in.mjs";

let app;
let home;
let downloads;
let calendarFolder;
const current = () => app;

const { find, byText, pageText, waitForText } = page.lookups(current);
const screenshot = (name) => screenshotAfterFrame(app.driver, name);
const press = (element) => page.press(app.driver, element);
const setLanguage = (title) => page.setLanguage(app.driver, title);
const enter = (element, value) => page.enter(app.driver, element, value);

const readCalendar = async (path) => {
  const script = `
import json, sys, icalendar
cal = icalendar.Calendar.from_ical(open(sys.argv[1], "rb").read())
print(json.dumps([[str(e["SUMMARY"]), e.decoded("DTSTART").isoformat()] for e in cal.walk("VEVENT")], ensure_ascii=False))`;
  const { stdout } = await promisify(execFile)(python, ["-c", script, path]);
  return JSON.parse(stdout);
};

// Debian's python3-icalendar serves the system's interpreter; a python3 earlier in PATH may lack it.
const python = existsSync("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
const limit = 20;
const done = 18;

describe("coverage-aware plans and the calendar file", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  let patient;
  let plan;
  let planSessions;
  /** The plan's acupuncture sessions past coverage, by the count's rule. */
  let past;
  let visit;

  before(async () => {
    home = await mkdtemp(join(tmpdir(), "velmora-e2e-home-"));
    downloads = join(home, "Downloads");
    calendarFolder = join(home, "Calendars");
    await mkdir(downloads);
    await mkdir(calendarFolder);
    await mkdir(join(home, ".config"));
    await writeFile(join(home, ".config", "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    Object.assign(process.env, { HOME: home, XDG_CONFIG_HOME: join(home, ".config") });

    app = await startApp();
    await signIn(app);
    // Aetna Choice POS II covers 20 sessions a year.
    patient = await app.invoke("create_patient", {
      data: { name: "Ana Torres", gender: "female", insurance_id: "aetna", insurance_plan_id: "aetna-choice-pos-ii", insurance_policy: "AET-2020" },
    });
    const first = await app.invoke("create_visit", { data: { patient_id: patient.id, date: localDate(), insurer_id: "aetna", insurance_plan_id: "aetna-choice-pos-ii" } });
    // An earlier course holding the 18 sessions done this year, spread from 1 January to today.
    const jan1 = `${localDate().slice(0, 4)}-01-01`;
    const earlier = await app.invoke("create_treatment_plan", {
      data: { patient_id: patient.id, created_visit_id: first.id, started_on: jan1, weeks: 1, acupuncture_cadence: 1, herb_cadence_days: 7 },
    });
    for (const session of await app.invoke("list_plan_sessions", { planId: earlier.id })) {
      await app.invoke("delete_session", { sessionId: session.id });
    }
    const span = Math.round((Date.parse(localDate()) - Date.parse(jan1)) / 86_400_000);
    for (let i = 0; i < done; i += 1) {
      const day = new Date(Date.parse(jan1) + Math.floor((i * span) / done) * 86_400_000).toISOString().slice(0, 10);
      const added = await app.invoke("add_plan_session", { planId: earlier.id, patientId: patient.id, kind: "acupuncture", scheduledDate: day, scheduledTime: "08:00", durationMin: 60 });
      await app.invoke("complete_session", { sessionId: added.id });
    }
    // The new course: 12 weeks, twice a week, from today (it supersedes the earlier one).
    plan = await app.invoke("create_treatment_plan", {
      data: {
        patient_id: patient.id,
        created_visit_id: first.id,
        started_on: localDate(),
        weeks: 12,
        acupoints_json: JSON.stringify({ points: [{ name: "Zusanli (足三里)", code: "ST36" }] }),
        acupuncture_cadence: 2,
        herb_cadence_days: 7,
        visit_time: "10:00",
        visit_duration_min: 45,
      },
    });
    planSessions = (await app.invoke("list_plan_sessions", { planId: plan.id })).filter((s) => s.kind === "acupuncture");
    assert.equal(planSessions.length, 24);
    const counts = new Map([[localDate().slice(0, 4), done]]);
    past = planSessions.filter((s) => {
      const year = s.scheduled_date.slice(0, 4);
      counts.set(year, (counts.get(year) ?? 0) + 1);
      return counts.get(year) > limit;
    });
    assert.ok(past.length > 0, "the plan reaches past the limit this year");
    assert.equal(past[0].id, planSessions[2].id);
    // A visit on the day of the first session past coverage, billed as acupuncture.
    visit = await app.invoke("create_visit", {
      data: { patient_id: patient.id, date: past[0].scheduled_date, time: "10:00", insurer_id: "aetna", insurance_plan_id: "aetna-choice-pos-ii" },
    });
    await app.invoke("update_visit_billing", {
      visitId: visit.id,
      data: { icd10_codes: JSON.stringify([{ code: "M54.50", description: "Low back pain" }]), cpt_codes: JSON.stringify([{ code: "97810", description: "Acupuncture", units: 1, fee: 75 }]) },
    });
  });
  after(async () => {
    await app?.close();
    if (home) await rm(home, { recursive: true, force: true });
  });

  journey("the plan editor counts the covered sessions, and the calendar marks those past coverage", current, async () => {
    await app.driver.get(`velmora://localhost/patients/detail?id=${patient.id}`);
    const shownMonth = localDate().slice(0, 7);
    const pastThisMonth = past.filter((s) => s.scheduled_date.startsWith(shownMonth)).map((s) => s.scheduled_date);
    await app.driver.wait(
      async () => (await app.driver.findElements(By.css(".plan-calendar__dots .plan-dot--past"))).length === pastThisMonth.length,
      15000,
      "marks drawn",
    );
    const marked = await Promise.all(
      (await app.driver.findElements(By.css(".plan-calendar__dots .plan-dot--past"))).map((dot) => dot.getAttribute("aria-label")),
    );
    assert.deepEqual(marked, pastThisMonth.map((date) => `acupuncture ${date}`));
    if (pastThisMonth.length > 0) assert.match(await (await find("[data-testid=legend-past]")).getText(), /Past coverage/);
    const showCalendar = async () => app.driver.executeScript("arguments[0].scrollIntoView({block: 'center'})", await find(".plan-calendar"));
    await showCalendar();
    await screenshot("coverage-calendar-en");

    await press(await byText("button", "Modify Plan"));
    const line = await find(".plan-dialog [data-testid=coverage-line]");
    const expected = `${done} of ${limit} covered sessions used this year; ${past.length} of this plan's sessions fall past coverage, from ${past[0].scheduled_date}`;
    await app.driver.wait(async () => (await line.getText()) === expected, 15000, expected);
    await screenshot("coverage-modify-plan-en");
    await setLanguage("简体中文");
    await waitForText(`今年已用 ${done}/${limit} 次医保覆盖疗程`, ".plan-dialog");
    await screenshot("coverage-modify-plan-zh");
    await press(await (await find(".plan-dialog")).findElement(By.xpath(".//button[normalize-space()='取消']")));
    await app.driver.wait(async () => (await app.driver.findElements(By.css(".plan-dialog"))).length === 0, 15000, "dialog closed");
    await waitForText("超出覆盖", ".plan-calendar__legend");
    await showCalendar();
    await screenshot("coverage-calendar-zh");

    // The day panel of the first session past coverage.
    if (past[0].scheduled_date.startsWith(shownMonth)) {
      await press(await find(`[data-date='${past[0].scheduled_date}']`));
      await waitForText("超出覆盖", ".day-panel");
      await screenshot("coverage-day-panel-zh");
      await setLanguage("English");
      await waitForText(`Past coverage · Session ${done + 3} of ${limit} covered this year`, ".day-panel");
      await screenshot("coverage-day-panel-en");
    }
    await setLanguage("English");
  });

  journey("the superbill of a visit past coverage says which session it is", current, async () => {
    await app.driver.get(`velmora://localhost/reports?visitId=${visit.id}&type=superbill`);
    const warning = `Aetna — Choice POS II: Session ${done + 3} of ${limit} covered this year`;
    await waitForText(warning, ".report__compliance");
    assert.ok(!(await pageText(".report__compliance")).includes("Verify patient hasn't exceeded limit"));
    await screenshot("coverage-superbill-en");
    await setLanguage("简体中文");
    await waitForText(`本年度第 ${done + 3} 次疗程（覆盖上限 ${limit} 次）`, ".report__compliance");
    await screenshot("coverage-superbill-zh");
    await setLanguage("English");

    await app.driver.get(`velmora://localhost/claim?visitId=${visit.id}&patientId=${patient.id}`);
    await waitForText(warning, "[data-testid=coverage-warning]");
    await screenshot("coverage-claim-en");
    await setLanguage("简体中文");
    await waitForText(`本年度第 ${done + 3} 次疗程`, "[data-testid=coverage-warning]");
    await screenshot("coverage-claim-zh");
    await setLanguage("English");
  });

  journey("the schedule marks the sessions past coverage and exports the month as iCalendar", current, async () => {
    await app.driver.get("velmora://localhost/schedule");
    const shownMonth = localDate().slice(0, 7);
    const expectedMarks = past.filter((s) => s.scheduled_date.startsWith(shownMonth)).length;
    await app.driver.wait(
      async () => (await app.driver.findElements(By.css(".schedule-month [data-testid=coverage-mark]"))).length === expectedMarks,
      15000,
      "schedule marks",
    );
    await screenshot("coverage-schedule-en");
    await press(await byText("button", "Export to calendar"));
    await waitForText("Saved to", ".schedule__download");
    const [file] = await readdir(downloads);
    assert.match(file, /^velmora_\d{4}-\d{2}-01_\d{4}-\d{2}-\d{2}\.ics$/);
    const events = await readCalendar(join(downloads, file));
    const thisMonth = planSessions.filter((s) => s.scheduled_date.startsWith(shownMonth));
    assert.ok(events.length >= thisMonth.length);
    assert.ok(events.every(([summary]) => summary === "Acupuncture · A.T."), JSON.stringify(events));
    await setLanguage("简体中文");
    await waitForText("导出到日历", ".schedule");
    await screenshot("coverage-schedule-zh");
    await setLanguage("English");
  });

  journey("Settings keeps a calendar file current, with initials unless full names are chosen", current, async () => {
    await app.driver.get("velmora://localhost/settings");
    const card = await find(".calendar-file");
    await app.driver.executeScript("arguments[0].scrollIntoView({block: 'center'})", card);
    await enter(await card.findElement(By.css("input[name=calendarFolder]")), calendarFolder);
    await press(await card.findElement(By.xpath(".//button[normalize-space()='Save and write now']")));
    await waitForText(`Calendar file written: ${join(calendarFolder, "velmora.ics")}`, ".calendar-file");
    assert.deepEqual(await readdir(calendarFolder), ["velmora.ics"]);
    let events = await readCalendar(join(calendarFolder, "velmora.ics"));
    // The kept file holds a month back and two years on.
    const keptSessions = await app.invoke("list_sessions_in_range", { start: localDate(-31), end: localDate(731) });
    assert.equal(events.length, keptSessions.length);
    assert.ok(keptSessions.length >= 24);
    assert.ok(events.every(([summary]) => summary.endsWith("· A.T.")));
    await screenshot("coverage-settings-en");

    // Full names, with the warning shown; a change of a session rewrites the file.
    await press(await card.findElement(By.css("input[name=calendarFullNames]")));
    await find(".calendar-file .warning-box");
    await press(await card.findElement(By.xpath(".//button[normalize-space()='Save and write now']")));
    await waitForText("Calendar file written", ".calendar-file");
    await setLanguage("简体中文");
    await waitForText("日历文件", ".calendar-file");
    await screenshot("coverage-settings-zh");
    await setLanguage("English");

    await app.driver.get("velmora://localhost/schedule");
    await press(await byText("button", "Day"));
    await find(".schedule-day__today");
    const todays = planSessions.find((s) => s.scheduled_date === localDate());
    const block = await app.driver.wait(
      until.elementLocated(By.xpath("//*[@data-testid='timeline-block'][starts-with(normalize-space(), '10:00 Ana Torres')]")),
      15000,
    );
    await press(block);
    const dialog = await find(".reschedule");
    const kept = join(calendarFolder, "velmora.ics");
    const before = (await stat(kept)).ino;
    await press(await dialog.findElement(By.xpath(".//button[normalize-space()='Mark done']")));
    // Renamed over the old one: a new file, with full names now.
    await app.driver.wait(async () => (await stat(kept)).ino !== before, 15000, "the kept file rewritten after the change");
    events = await readCalendar(kept);
    assert.ok(events.some(([summary]) => summary === "Acupuncture · Ana Torres"), JSON.stringify(events));
    assert.ok(todays, "a session today");
    assert.deepEqual(await readdir(calendarFolder), ["velmora.ics"]);
  });

  journey("the consultation's plan set-up counts before activation", current, async () => {
    await app.driver.get(`velmora://localhost/patients/${patient.id}/visits/new`);
    // Typed once the pre-fill from the last visit has come, so that it is not overwritten.
    await find("[data-testid=prefill-notice]");
    await enter(await find("textarea[aria-label=Complaint]"), "Low back pain, worse in the evening");
    await press(await byText("button", "⑤ History"));
    await press(await byText("button", "Submit · Analyze"));
    // Today's session was marked done on the schedule above.
    const used = (await app.invoke("list_sessions_in_range", { start: `${localDate().slice(0, 4)}-01-01`, end: localDate() })).filter(
      (s) => s.patient_id === patient.id && s.completed_at,
    ).length;
    assert.equal(used, done + 1);
    const line = await find(".plan-section [data-testid=coverage-line]");
    // The earlier plan's open sessions still stand, so every planned session this year is past.
    await app.driver.wait(async () => (await line.getText()).startsWith(`${used} of ${limit} covered sessions used this year; `), 20000, "count");
    assert.match(await line.getText(), /\d+ of this plan's sessions fall past coverage, from \d{4}-\d{2}-\d{2}$/);
    await app.driver.executeScript("arguments[0].scrollIntoView({block: 'center'})", line);
    await screenshot("coverage-consultation-plan-en");
    await setLanguage("简体中文");
    const zhLine = await find(".plan-section [data-testid=coverage-line]");
    await app.driver.wait(async () => (await zhLine.getText()).startsWith(`今年已用 ${used}/${limit}`), 15000, "count in Chinese");
    await app.driver.executeScript("arguments[0].scrollIntoView({block: 'center'})", zhLine);
    await screenshot("coverage-consultation-plan-zh");
    await setLanguage("English");
  });

  journey("a plan whose insurance asks for a referral says so on the plan card", current, async () => {
    // Aetna Open Access HMO requires a referral from the primary care physician.
    const referred = await app.invoke("create_patient", { data: { name: "Bo Lin", insurance_id: "aetna", insurance_plan_id: "aetna-open-access-hmo" } });
    const first = await app.invoke("create_visit", { data: { patient_id: referred.id, date: localDate() } });
    await app.invoke("create_treatment_plan", {
      data: { patient_id: referred.id, created_visit_id: first.id, started_on: localDate(), weeks: 4, acupuncture_cadence: 1, herb_cadence_days: 7 },
    });
    await app.driver.get(`velmora://localhost/patients/detail?id=${referred.id}`);
    assert.equal(await (await find("[data-testid=referral-required]")).getText(), "Referral required");
    await screenshot("coverage-referral-en");
    await setLanguage("简体中文");
    await waitForText("需转诊", ".plan-card");
    await screenshot("coverage-referral-zh");
    await setLanguage("English");
  });
});
