// Every dialog that one screen opens from another group's parts, each opened right after a fresh
// load of its screen (no other screen visited first, so no stylesheet of another screen is
// loaded), in both languages: each must be drawn as a dialog, a card with a background above the
// dimmed page, not bare text, and pass the accessibility check. The screenshots are kept in
// e2e/artifacts/dialog-*.png.

import assert from "node:assert/strict";
import { after, before, describe } from "node:test";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { assertAccessible } from "../support/axe.mjs";
import { localDate, press } from "../support/page.mjs";
import { screenshotAfterFrame } from "../support/screenshot.mjs";
import { signIn } from "../support/sign-in.mjs";

let app;
const current = () => app;

const find = (css) => app.driver.wait(until.elementLocated(By.css(css)), 15000);
const click = async (css) => press(app.driver, await find(css));
const pageText = (css) => app.driver.executeScript(`return document.querySelector(arguments[0])?.innerText ?? ""`, css);
const waitForText = (css, text) =>
  app.driver.wait(async () => (await pageText(css).catch(() => "")).includes(text), 15000, `"${text}" in ${css}`);

/** Loads a screen afresh (a new document) in the given language. */
async function load(path, locale) {
  await app.driver.get("velmora://localhost/index.html");
  await app.driver.executeScript(`localStorage.setItem("tcm_locale", arguments[0])`, locale);
  await app.driver.get(`velmora://localhost${path}`);
}

/**
 * How the open dialog (the innermost, `role`) is drawn: its card's background, whether its
 * backdrop covers the window, and whether the card is what the window shows at its middle.
 */
function drawing(role) {
  return app.driver.executeScript(
    `const cards = document.querySelectorAll("[role=" + arguments[0] + "]");
     const card = cards[cards.length - 1];
     if (!card) return null;
     const box = card.getBoundingClientRect();
     const backdrop = card.closest("[data-testid=dialog-backdrop]");
     const cover = backdrop.getBoundingClientRect();
     const middle = document.elementFromPoint(box.left + box.width / 2, box.top + Math.min(box.height / 2, 40));
     return {
       background: getComputedStyle(card).backgroundColor,
       backdrop: getComputedStyle(backdrop).position,
       covers: cover.left <= 0 && cover.top <= 0 && cover.right >= innerWidth && cover.bottom >= innerHeight,
       onTop: card.contains(middle),
       centred: Math.abs(box.left + box.width / 2 - innerWidth / 2) < 2,
       width: box.width,
     };`,
    role,
  );
}

async function assertDialog(name, locale, role = "dialog") {
  await app.driver.wait(async () => (await drawing(role)) !== null, 15000, `${name} open`);
  const drawn = await drawing(role);
  assert.ok(!["rgba(0, 0, 0, 0)", "transparent"].includes(drawn.background), `${name}: the card has no background`);
  assert.equal(drawn.backdrop, "fixed", `${name}: the backdrop is not laid over the page`);
  assert.ok(drawn.covers, `${name}: the backdrop does not cover the window`);
  assert.ok(drawn.onTop, `${name}: the card is not above the page`);
  assert.ok(drawn.centred && drawn.width < 1400, `${name}: the card is not a centred box (${JSON.stringify(drawn)})`);
  await screenshotAfterFrame(app.driver, `dialog-${name}-${locale}`);
  await assertAccessible(app.driver, `${name} (${locale})`);
}

const diagnosis = JSON.stringify({
  patterns: [{ pattern_name_cn: "肝郁气滞", pattern_name_en: "Liver Qi Stagnation", explanation: "情志不畅", confidence: 0.8 }],
  herbal_treatment: [],
  acupuncture_treatment: [{ point_code: "ST36", point_name_cn: "足三里", point_name_en: "Zusanli" }],
  safety_warnings: [],
});

describe("dialogs from a fresh start", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  let patient;

  before(async () => {
    app = await startApp();
    await signIn(app);
    patient = await app.invoke("create_patient", { data: { name: "Mei Chen", gender: "female", dob: "1975-06-02" } });
    const visit = await app.invoke("create_visit", {
      data: { patient_id: patient.id, date: localDate(-3), time: "09:00", chief_complaint: "Tension headaches" },
    });
    await app.invoke("save_diagnosis_to_visit", { visitId: visit.id, diagnosisJson: diagnosis });
    const plan = await app.invoke("create_treatment_plan", {
      data: {
        patient_id: patient.id,
        created_visit_id: visit.id,
        started_on: localDate(),
        weeks: 4,
        formula_json: JSON.stringify({ name: "Xiaoyao San (逍遥散)", herbs: [{ herb: "Bupleurum (柴胡)", dose: "10g" }] }),
        acupoints_json: JSON.stringify({ points: [{ name: "Zusanli (足三里)", code: "ST36", laterality: "bilateral" }] }),
        acupuncture_cadence: 2,
        herb_cadence_days: 7,
        visit_time: "10:00",
        visit_duration_min: 60,
      },
    });
    // Today: a session of each patient, so that moving one onto the other's hour asks first.
    const other = await app.invoke("create_patient", { data: { name: "Wang Fang" } });
    for (const [who, time] of [
      [patient, "14:00"],
      [other, "10:00"],
    ]) {
      await app.invoke("add_plan_session", {
        planId: plan.id,
        patientId: who.id,
        kind: "acupuncture",
        scheduledDate: localDate(),
        scheduledTime: time,
        durationMin: 45,
      });
    }
  });
  after(() => app?.close());

  for (const locale of ["en", "zh"]) {
    const detail = () => `/patients/detail?id=${patient.id}`;

    journey(`the patient page's reference card, plan dialog, day panel and questions (${locale})`, current, async () => {
      await load(detail(), locale);
      await click(".plan-card .chip--seal");
      await waitForText("[role=dialog]", "足三里");
      await assertDialog("patient-point-card", locale);

      await load(detail(), locale);
      await click(".plan-card__buttons .btn");
      await find(".plan-dialog");
      await assertDialog("patient-plan", locale);

      await load(detail(), locale);
      await click(`[data-date='${localDate()}']`);
      await find(".day-panel");
      await assertDialog("patient-day", locale);
      await click(".day-panel .day-panel__icon--danger");
      await assertDialog("patient-day-delete", locale, "alertdialog");

      await load(detail(), locale);
      await click(".visit-timeline__delete");
      await assertDialog("patient-visit-delete", locale, "alertdialog");
    });

    journey(`the diagnosis panel's reference card (${locale})`, current, async () => {
      await load(`/patients/${patient.id}/visits/new`, locale);
      await find("[data-testid=step-card]");
      const complaint = await find("[data-testid=step-card] textarea");
      await complaint.sendKeys("Tension headaches and poor sleep");
      // The last step's button submits the intake.
      const steps = await app.driver.findElements(By.css(".step-bar__step"));
      await press(app.driver, steps[steps.length - 1]);
      await find(".step-bar__step:last-child.step-bar__step--current");
      await click(".step-card__actions .btn--seal");
      await find(".diagnosis-panel [data-testid=plan-point]");
      await click("[data-testid=plan-point] .plan-editor__info");
      await find("[role=dialog] h2");
      await assertDialog("diagnosis-point-card", locale);
    });

    journey(`the schedule's reschedule dialog and its question (${locale})`, current, async () => {
      await load("/schedule", locale);
      await click(`[data-date='${localDate()}']`);
      await click(".schedule-block:not(.schedule-block--done)");
      const dialog = await find(".reschedule");
      await assertDialog("schedule-reschedule", locale);
      const time = await dialog.findElement(By.css("input[type=time]"));
      await app.driver.executeScript(
        `const [field] = arguments;
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, field.value === "10:00" ? "14:00" : "10:00");
         field.dispatchEvent(new Event("input", { bubbles: true }));`,
        time,
      );
      await press(app.driver, await dialog.findElement(By.css(".btn--seal")));
      await assertDialog("schedule-conflict", locale, "alertdialog");
    });
  }
});
