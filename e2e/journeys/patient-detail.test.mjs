// The patient detail with a plan, its day panel and the Modify Plan dialog, and a visit's report
// view, in the real window. The app runs east of the date line (TZ is handed to it), where a
// date read as UTC midnight would land on the day before.
process.env.TZ = "Pacific/Auckland";

import assert from "node:assert/strict";
import { after, before, describe } from "node:test";
import { By } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import * as page from "../support/page.mjs";
import { localDate } from "../support/page.mjs";
import { screenshotAfterFrame } from "../support/screenshot.mjs";
import { signIn, waitForPath } from "../support/sign-in.mjs";

let app;
const current = () => app;

const { find, byText, pageText, waitForText } = page.lookups(current);

// The 15th of the month the plan starts in, which the calendar shows first.
const fifteenth = () => `${localDate(-7).slice(0, 8)}15`;

const screenshot = (name) => screenshotAfterFrame(app.driver, name);
const press = (element) => page.press(app.driver, element);
const setLanguage = (title) => page.setLanguage(app.driver, title);
const enter = (element, value) => page.enter(app.driver, element, value);

const tongue = JSON.stringify({
  color: "淡红",
  coating: "薄白",
  shape: "",
  moisture: "适中",
  zones: { tip: "", center: "", root: "", sides: "" },
  has_photo: false,
});
const diagnosis = JSON.stringify({
  patterns: [
    { pattern_name_cn: "肝郁气滞", pattern_name_en: "Liver Qi Stagnation", explanation: "情志不畅", confidence: 0.8, framework: "脏腑辨证" },
  ],
  herbal_treatment: [
    { formula_name_cn: "逍遥散", formula_name_en: "Xiaoyao San", rationale: "疏肝解郁", composition: [{ herb: "柴胡", herb_en: "Bupleurum", dosage: "10g" }] },
  ],
  acupuncture_treatment: [{ point_code: "ST36", point_name_cn: "足三里", point_name_en: "Zusanli", indication: "健脾" }],
  safety_warnings: [],
});

describe("patient detail", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  let patient;
  let visit;
  let plan;

  before(async () => {
    app = await startApp();
    await signIn(app);
    patient = await app.invoke("create_patient", { data: { name: "Mei Chen", gender: "female", dob: "1975-06-02", allergies: "Shellfish", insurance_policy: "AET-4471", notes: "Prefers afternoon slots" } });
    visit = await app.invoke("create_visit", {
      data: {
        patient_id: patient.id,
        date: localDate(-7),
        time: "09:00",
        chief_complaint: "Tension headaches for two months",
        symptoms: JSON.stringify(["insomnia", "irritability"]),
        tongue,
        pulse: JSON.stringify({ rate: "72", quality: "弦,细", positions: {} }),
      },
    });
    await app.invoke("save_diagnosis_to_visit", { visitId: visit.id, diagnosisJson: diagnosis });
    // ICD-10 codes but no CPT code: no claim file can be made.
    await app.invoke("update_visit_billing", {
      visitId: visit.id,
      data: { icd10_codes: JSON.stringify([{ code: "G44.209", description: "Tension-type headache" }]), cpt_codes: "[]" },
    });
    plan = await app.invoke("create_treatment_plan", {
      data: {
        patient_id: patient.id,
        created_visit_id: visit.id,
        started_on: localDate(-7),
        weeks: 4,
        formula_json: JSON.stringify({ name: "Xiaoyao San (逍遥散)", herbs: [{ herb: "Bupleurum (柴胡)", dose: "10g" }, { herb: "Dang Gui (当归)", dose: "9g" }] }),
        acupoints_json: JSON.stringify({ points: [{ name: "Zusanli (足三里)", code: "ST36", laterality: "bilateral", technique: "needle" }] }),
        acupuncture_cadence: 2,
        herb_cadence_days: 7,
        visit_time: "09:00",
        visit_duration_min: 60,
      },
    });
    await app.invoke("add_plan_session", {
      planId: plan.id,
      patientId: patient.id,
      kind: "acupuncture",
      scheduledDate: fifteenth(),
      scheduledTime: "13:00",
      durationMin: 45,
    });
    // Everything due so far was done.
    const sessions = await app.invoke("list_plan_sessions", { planId: plan.id });
    for (const session of sessions.filter((s) => s.scheduled_date <= localDate())) {
      await app.invoke("complete_session", { sessionId: session.id });
    }
  });
  after(() => app?.close());

  journey("the detail shows the plan's day, adherence and the calendar's dots", current, async () => {
    await app.driver.get(`velmora://localhost/patients/detail?id=${patient.id}`);
    assert.equal(await (await find("[data-testid=plan-day]")).getText(), "Day 8 of 28");
    await waitForText("Adherence:");
    const text = await pageText(".patient-detail");
    assert.match(text, /Adherence: (\d+)\/\1 done/);
    assert.equal(await (await find("[data-testid=adherence]")).getText(), "100%");
    // The session added on the 15th is a dot in the 15th's cell.
    const cell = await find(`[data-date='${fifteenth()}']`);
    assert.equal((await cell.getText()).trim(), "15");
    const dots = await cell.findElements(By.css("[role=img]"));
    assert.ok(dots.length >= 1);
    const titles = await Promise.all(dots.map((d) => d.getAttribute("title")));
    const done = fifteenth() <= localDate() ? " · done" : "";
    assert.ok(titles.includes(`${fifteenth()} 13:00 · Acu · 45min${done}`), titles.join(" | "));
    await screenshot("patient-detail-en");
    await setLanguage("简体中文");
    await waitForText("第");
    await screenshot("patient-detail-zh");
    await setLanguage("English");
    await waitForText("Modify Plan");
  });

  journey("a day panel adds a herb pickup and moves an acupuncture session on its date", current, async () => {
    await app.driver.get(`velmora://localhost/patients/detail?id=${patient.id}`);
    const sessions = await app.invoke("list_plan_sessions", { planId: plan.id });
    const open = sessions.find((s) => s.kind === "acupuncture" && !s.completed_at && s.scheduled_date > localDate() && s.scheduled_date !== fifteenth());
    const day = open.scheduled_date;
    await find(".plan-calendar");
    // The calendar opens on the plan's first month; the day may lie in the next.
    if ((await app.driver.findElements(By.css(`[data-date='${day}']`))).length === 0) {
      await press(await find("[aria-label='next month']"));
    }
    await press(await find(`[data-date='${day}']`));
    const panel = await find(".day-panel");
    await press(await panel.findElement(By.css("[aria-label=Edit]")));
    await enter(await panel.findElement(By.css("input[type=time]")), "16:30");
    await press(await panel.findElement(By.xpath(".//button[normalize-space()='Save']")));
    await waitForText("16:30 · Acupuncture session", ".day-panel");
    await press(await panel.findElement(By.xpath(".//button[normalize-space()='+ Add appointment']")));
    await press(await panel.findElement(By.xpath(".//button[normalize-space()='Herb pickup']")));
    await press(await panel.findElement(By.xpath(".//button[normalize-space()='Save']")));
    await waitForText("— · Pickup", ".day-panel");
    await screenshot("patient-day-panel-en");

    const after = await app.invoke("list_plan_sessions", { planId: plan.id });
    const moved = after.find((s) => s.id === open.id);
    assert.equal(moved.scheduled_date, day);
    assert.equal(moved.scheduled_time, "16:30");
    assert.equal(moved.duration_min, 60);
    const pickups = after.filter((s) => s.scheduled_date === day && s.kind === "herb_refill");
    assert.ok(pickups.some((s) => s.scheduled_time === null && s.duration_min === null && !sessions.some((o) => o.id === s.id)));

    await setLanguage("简体中文");
    await waitForText("换方", ".day-panel").catch(() => undefined);
    await screenshot("patient-day-panel-zh");
    await setLanguage("English");
  });

  journey("Modify Plan moves the open sessions from today on to the new time and stores the edited formula and points", current, async () => {
    await app.driver.get(`velmora://localhost/patients/detail?id=${patient.id}`);
    await press(await byText("button", "Modify Plan"));
    const dialog = await find(".plan-dialog");
    await enter(await dialog.findElement(By.css("input[type=time]")), "11:15");
    // The plan editor: a changed dose, and a point added with its code.
    await enter((await dialog.findElements(By.css("input[aria-label='Dose']")))[1], "12g");
    await press(await dialog.findElement(By.xpath(".//button[normalize-space()='+ Add point']")));
    const names = await dialog.findElements(By.css("input[aria-label='Point name']"));
    assert.equal(names.length, 2);
    await enter(names[1], "Sanyinjiao (三阴交)");
    await enter((await dialog.findElements(By.css("input[aria-label='Point code']")))[1], "SP6");
    await screenshot("patient-modify-plan-en");
    await setLanguage("简体中文");
    await waitForText("调整治疗方案", ".plan-dialog");
    await screenshot("patient-modify-plan-zh");
    await setLanguage("English");
    await waitForText("Modify Treatment Plan", ".plan-dialog");
    await press(await dialog.findElement(By.xpath(".//button[normalize-space()='Save']")));
    await app.driver.wait(async () => (await app.driver.findElements(By.css(".plan-dialog"))).length === 0, 15000, "dialog closed");
    const sessions = await app.invoke("list_plan_sessions", { planId: plan.id });
    const future = sessions.filter((s) => s.kind === "acupuncture" && !s.completed_at && s.scheduled_date >= localDate());
    assert.ok(future.length > 0);
    for (const s of future) assert.equal(s.scheduled_time, "11:15", `${s.scheduled_date}`);
    // Completed sessions keep their slot (the one added on the 15th was at 13:00).
    const past = sessions.filter((s) => s.kind === "acupuncture" && s.completed_at && s.scheduled_date !== fifteenth());
    for (const s of past) assert.equal(s.scheduled_time, "09:00");

    const stored = await app.invoke("get_active_plan", { patientId: patient.id });
    assert.deepEqual(JSON.parse(stored.formula_json).herbs, [
      { herb: "Bupleurum (柴胡)", dose: "10g" },
      { herb: "Dang Gui (当归)", dose: "12g" },
    ]);
    assert.deepEqual(
      JSON.parse(stored.acupoints_json).points.map((p) => [p.name, p.code, p.laterality]),
      [
        ["Zusanli (足三里)", "ST36", "bilateral"],
        ["Sanyinjiao (三阴交)", "SP6", "bilateral"],
      ],
    );
  });

  journey("a visit's report reads the tongue in both languages and offers no claim without CPT codes", current, async () => {
    await app.driver.get(`velmora://localhost/patients/detail?id=${patient.id}`);
    await press(await find(".visit-timeline__link"));
    await waitForPath(app.driver, `/patients/${patient.id}/visits/${visit.id}`);
    assert.match(await (await find("[data-testid=tongue-line]")).getText(), /Moisture: Normal/);
    assert.equal(await (await find("[data-testid=pulse-line]")).getText(), "Rate: 72 · Quality: Wiry, Thin");
    await waitForText("Generate Superbill");
    assert.ok(!(await pageText()).includes("Export 837P Claim File"));
    await screenshot("visit-report-en");
    await setLanguage("简体中文");
    await app.driver.wait(async () => (await (await find("[data-testid=tongue-line]")).getText()).includes("润燥: 适中"), 15000, "Chinese tongue line");
    await screenshot("visit-report-zh");
    await setLanguage("English");
  });
});
