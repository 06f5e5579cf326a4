// The schedule in the real window: month grid, day timeline, and a reschedule onto another
// patient's slot. The app runs west of Greenwich (TZ is handed to it), where a date read as UTC
// midnight would land on the day before.
process.env.TZ = "America/Los_Angeles";

import assert from "node:assert/strict";
import { after, before, describe } from "node:test";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import * as page from "../support/page.mjs";
import { localDate } from "../support/page.mjs";
import { screenshotAfterFrame } from "../support/screenshot.mjs";
import { followLink, signIn } from "../support/sign-in.mjs";

let app;
const current = () => app;

const find = (css) => app.driver.wait(until.elementLocated(By.css(css)), 15000);
const pageText = (css = "body") => app.driver.executeScript(`return document.querySelector(arguments[0])?.innerText ?? ""`, css);
const waitForText = (text, css = "body") =>
  app.driver.wait(async () => (await pageText(css).catch(() => "")).includes(text), 15000, `"${text}" shown`);

const fifteenth = `${localDate().slice(0, 8)}15`;

const screenshot = (name) => screenshotAfterFrame(app.driver, name);
const press = (element) => page.press(app.driver, element);
const setLanguage = (title) => page.setLanguage(app.driver, title);
const enter = (element, value) => page.enter(app.driver, element, value);

/** A patient with a one-week plan from the 15th, at the given time. */
async function patientWithPlan(name, time) {
  const patient = await app.invoke("create_patient", { data: { name } });
  const visit = await app.invoke("create_visit", { data: { patient_id: patient.id, date: fifteenth } });
  const plan = await app.invoke("create_treatment_plan", {
    data: {
      patient_id: patient.id,
      created_visit_id: visit.id,
      started_on: fifteenth,
      weeks: 1,
      formula_json: JSON.stringify({ name: "Guipi Tang", herbs: [] }),
      acupuncture_cadence: 2,
      herb_cadence_days: 7,
      visit_time: time,
      visit_duration_min: 60,
    },
  });
  const sessions = await app.invoke("list_plan_sessions", { planId: plan.id });
  return { patient, plan, sessions };
}

describe("schedule", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  let wang;
  let zhao;

  before(async () => {
    app = await startApp();
    await signIn(app);
    wang = await patientWithPlan("Wang Fang", "10:00");
    zhao = await patientWithPlan("Zhao Min", "14:00");
    // A third session on the 15th overlaps Wang Fang's, so the day shows conflict marks.
    await app.invoke("add_plan_session", {
      planId: zhao.plan.id,
      patientId: zhao.patient.id,
      kind: "acupuncture",
      scheduledDate: fifteenth,
      scheduledTime: "10:30",
      durationMin: 30,
    });
  });
  after(() => app?.close());

  journey("the month grid puts the 15th's sessions in the 15th's cell", current, async () => {
    await followLink(app.driver, "a[href='/schedule']", "/schedule");
    const cell = `[data-date='${fifteenth}']`;
    await waitForText("+1", cell);
    const text = await pageText(cell);
    assert.match(text, /^15\n/);
    assert.match(text, /10:00 Wang Fang/);
    assert.match(text, /Pickup (Wang Fang|Zhao Min)/);
    assert.match(text, /\+1/);
    await screenshot("schedule-month-en");
    await setLanguage("简体中文");
    await waitForText("年");
    await screenshot("schedule-month-zh");
    await setLanguage("English");
    await waitForText("Upcoming");
  });

  journey("the day timeline marks the overlap, and moving onto another's slot asks first", current, async () => {
    await app.driver.get("velmora://localhost/schedule");
    await press(await find(`[data-date='${fifteenth}']`));
    await waitForText("⚠", ".schedule-timeline");
    const lines = await app.driver.executeScript(
      `return [...document.querySelectorAll(".schedule-block__line")].map((b) => b.textContent)`,
    );
    assert.deepEqual(lines.sort(), ["10:00 Wang Fang ⚠", "10:30 Zhao Min ⚠", "14:00 Zhao Min"]);
    // The overlapping pair sits side by side; the lone 14:00 block keeps the whole width.
    const boxes = await app.driver.executeScript(
      `return Object.fromEntries([...document.querySelectorAll(".schedule-block")].map((b) => {
         const r = b.getBoundingClientRect();
         return [b.querySelector(".schedule-block__line").textContent.slice(0, 5), { left: r.left, right: r.right }];
       }))`,
    );
    assert.ok(boxes["10:00"].right <= boxes["10:30"].left, JSON.stringify(boxes));
    assert.equal(boxes["14:00"].left, boxes["10:00"].left);
    assert.ok(boxes["14:00"].right >= boxes["10:30"].right, JSON.stringify(boxes));
    await screenshot("schedule-day-en");
    await setLanguage("简体中文");
    await waitForText("今日");
    await screenshot("schedule-day-zh");
    await setLanguage("English");

    const zhaoAt14 = zhao.sessions.find((s) => s.kind === "acupuncture" && s.scheduled_date === fifteenth);
    await press(await app.driver.wait(until.elementLocated(By.xpath("//button[contains(@class,'schedule-block')][.//span[normalize-space()='14:00 Zhao Min']]")), 15000));
    const dialog = await find(".reschedule");
    await enter(await dialog.findElement(By.css("input[type=time]")), "09:30");
    await press(await dialog.findElement(By.xpath(".//button[normalize-space()='Save']")));
    const question = await find("[role=alertdialog]");
    assert.equal(await (await question.findElement(By.css(".dialog__message"))).getText(), "Overlaps Wang Fang at 10:00. Continue?");
    await screenshot("schedule-conflict-en");
    await press(await question.findElement(By.xpath(".//button[normalize-space()='Cancel']")));
    await app.driver.wait(async () => (await app.driver.findElements(By.css("[role=alertdialog]"))).length === 0, 15000);
    const [row] = (await app.invoke("list_sessions_in_range", { start: fifteenth, end: fifteenth })).filter((s) => s.id === zhaoAt14.id);
    assert.equal(row.scheduled_time, "14:00");
    assert.equal(row.duration_min, 60);
  });
});
