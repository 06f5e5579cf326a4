import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { promisify } from "node:util";
import { By, Key, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { noisePng } from "../png.mjs";
import { cloudRequest, signIn } from "../support/sign-in.mjs";

const run = promisify(execFile);
const artifacts = new URL("../artifacts/", import.meta.url).pathname;
let app;
let account;
let files;
const current = () => app;

const find = (css) => app.driver.wait(until.elementLocated(By.css(css)), 15000);
const button = (text) => app.driver.wait(until.elementLocated(By.xpath(`//button[normalize-space()='${text}']`)), 15000);
// A button whose text ends with `text`, after a glyph of its own (the tongue coatings have one).
const buttonEndingWith = (text) =>
  app.driver.wait(
    until.elementLocated(
      By.xpath(`//button[substring(normalize-space(), string-length(normalize-space()) - ${text.length - 1}) = '${text}']`),
    ),
    15000,
  );
const pageText = (css) => app.driver.executeScript(`return document.querySelector(arguments[0])?.innerText ?? ""`, css);
const waitForText = (css, text, timeout = 20000) =>
  app.driver.wait(async () => (await pageText(css).catch(() => "")).includes(text), timeout, `"${text}" in ${css}`);

// The X display rather than WebDriver's screenshot, which does not return while WebKit draws
// without compositing, as it does under Xvfb.
async function screenshot(name) {
  await mkdir(artifacts, { recursive: true });
  // The display is captured from outside the page: give it a frame to draw the last change.
  await app.driver.sleep(300);
  await run("import", ["-window", "root", join(artifacts, `${name}.png`)], { timeout: 10000 });
}

/** Sets a control's value as typing would, for the controls WebDriver cannot type into (time, range). */
async function setValue(css, value) {
  await find(css);
  await app.driver.executeScript(
    `const field = document.querySelector(arguments[0]);
     const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value").set;
     setter.call(field, arguments[1]);
     field.dispatchEvent(new Event("input", { bubbles: true }));
     field.dispatchEvent(new Event("change", { bubbles: true }));`,
    css,
    value,
  );
}

async function type(css, value) {
  const field = await find(css);
  await field.clear();
  await field.sendKeys(value);
}

async function language(title) {
  await (await find(`.top-bar [title='${title}']`)).click();
}

async function openConsultation(path) {
  await app.driver.get(`velmora://localhost${path}`);
  await find("[data-testid=step-card]");
}

async function step(label) {
  await (await button(label)).click();
}

async function submit() {
  await step("⑤ History");
  await (await button("Submit · Analyze")).click();
}

const panel = () => find(".diagnosis-panel");

describe("consultation", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  let patient;

  before(async () => {
    files = await mkdtemp(join(tmpdir(), "velmora-tongue-"));
    await writeFile(join(files, "tongue.png"), noisePng(240, 180));
    app = await startApp();
    account = await signIn(app);
    patient = await app.invoke("create_patient", {
      data: { name: "Mei Chen", first_name: "Mei", last_name: "Chen", dob: "1988-04-12", gender: "female", allergies: "Licorice" },
    });
    const codes = [
      { code: "97810", description: "Acupuncture, initial 15 min", units: 1, fee: 80 },
      { code: "97811", description: "Acupuncture, each addl 15 min", units: 3, fee: 50 },
    ];
    await app.invoke("upsert_clinic_profile", { data: { clinic_name: "Jade Clinic", default_cpt_codes: JSON.stringify(codes) } });
  });
  after(async () => {
    await app?.close();
    await rm(files, { recursive: true, force: true });
  });

  journey("a full consultation is diagnosed, billed and planned, and stored as the intake said", current, async () => {
    await openConsultation(`/patients/${patient.id}/visits/new`);
    await waitForText("[data-testid=patient-banner]", "Allergy: Licorice");
    await setValue(".slot-bar input[type=time]", "14:30");
    await setValue(".slot-bar input[type=number]", "45");
    await type("textarea[aria-label=Complaint]", "Irritability and hypochondriac distension, fatigue and poor appetite");
    await setValue("input[aria-label='Pre-treatment Pain']", "7");
    await screenshot("consultation-step1-en");

    await (await button("Next →")).click();
    for (const symptom of ["sighing", "loose stool"]) await type("input[aria-label=Symptoms]", symptom + Key.ENTER);

    await step("③ Tongue");
    await (await find("input[name=tongue_photo]")).sendKeys(join(files, "tongue.png"));
    await waitForText(".photo-picker", "Photo attached: tongue.png");
    for (const choice of ["Pale", "Thin white", "Teeth-marked"]) await (await buttonEndingWith(choice)).click();
    await (await find("rect[data-zone=tip]")).click();
    await screenshot("consultation-step3-en");

    await step("④ Pulse");
    await app.driver.executeScript(
      `const select = document.querySelector("select[aria-label='Left hand Guan (关)']");
       select.value = "弦";
       select.dispatchEvent(new Event("change", { bubbles: true }));`,
    );
    await type("input[placeholder='e.g. 72 bpm']", "72 bpm");
    for (const quality of ["Wiry (弦)", "Thin (细)"]) await (await button(quality)).click();
    await screenshot("consultation-step4-en");

    await step("⑤ History");
    await type("input[placeholder='e.g. 3 months']", "3 months");
    await type("textarea[placeholder^='Past illnesses']", "Type 2 diabetes");
    await (await button("Submit · Analyze")).click();

    await panel();
    await waitForText(".diagnosis-column__head", "Saved");
    const panelText = await pageText(".diagnosis-panel");
    assert.match(panelText, /Spleen Qi Deficiency/);
    const tones = await app.driver.executeScript(
      `return [...document.querySelectorAll("[data-testid=confidence]")].map((chip) => chip.className)`,
    );
    assert.ok(tones.includes("cs-chip cs-chip--success") && tones.includes("cs-chip cs-chip--warning"), tones.join());
    assert.match(panelText, /Show more \(4\)/);
    const severities = await app.driver.executeScript(
      `return [...document.querySelectorAll("[data-testid=safety] .cs-chip")].map((chip) => chip.textContent)`,
    );
    assert.deepEqual(severities, ["high", "moderate"]);
    await screenshot("consultation-panel-en");

    await waitForText("[data-testid=billing-total]", "Total: $230.00");
    const cptRows = await app.driver.findElements(By.css("[data-testid=cpt-row] input[type=checkbox]"));
    await cptRows[1].click();
    await waitForText("[data-testid=billing-total]", "Total: $80.00");
    await cptRows[1].click();
    await (await button("Confirmed ✓")).click();
    await waitForText(".diagnosis-panel", "✓ Confirmed");

    // The point's details open from the plan editor by the Chinese name in its parentheses.
    const firstPoint = await find("[data-testid=plan-point] input[aria-label='Point name']");
    assert.equal(await firstPoint.getAttribute("value"), "Zusanli (足三里)");
    await (await find("[data-testid=plan-point] [title='View details']")).click();
    await waitForText("[role=dialog]", "足三里");
    await screenshot("consultation-point-detail-en");
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await app.driver.wait(async () => (await app.driver.findElements(By.css("[role=dialog]"))).length === 0, 10000);

    await waitForText(".plan-section__slot", "Slot 14:30 · 45 min");
    await app.driver.executeScript(`document.querySelector(".plan-section__activate").scrollIntoView({ block: "center" })`);
    await screenshot("consultation-plan-en");
    await (await button("Activate Plan")).click();
    await waitForText(".diagnosis-panel", "Plan activated");

    const [visit] = await app.invoke("list_visits", { patientId: patient.id });
    assert.equal(visit.time, "14:30");
    assert.equal(visit.duration_min, 45);
    assert.equal(visit.pain_scale_pre, 7);
    assert.equal(visit.symptoms, '["sighing","loose stool"]');
    assert.equal(
      visit.tongue,
      '{"color":"淡白","coating":"薄白","shape":"齿痕","moisture":"适中","zones":{"tip":"abnormal","center":"","root":"","sides":""},"has_photo":true}',
    );
    assert.equal(
      visit.pulse,
      '{"rate":"72 bpm","quality":"弦,细","positions":{"left-寸":"","left-关":"弦","left-尺":"","right-寸":"","right-关":"","right-尺":""}}',
    );
    assert.equal(JSON.parse(visit.diagnosis).patterns[0].pattern_name_cn, "脾气虚");
    assert.deepEqual(JSON.parse(visit.cpt_codes).map((c) => [c.code, c.units, c.fee]), [
      ["97810", 1, 80],
      ["97811", 3, 50],
    ]);
    assert.deepEqual(JSON.parse(visit.icd10_codes).map((c) => c.code), ["R53.83", "R19.7"]);

    const plan = await app.invoke("get_active_plan", { patientId: patient.id });
    assert.equal(plan.created_visit_id, visit.id);
    assert.equal(JSON.parse(plan.acupoints_json).points[0].name, "Zusanli (足三里)");
    const sessions = await app.invoke("list_plan_sessions", { planId: plan.id });
    const acupuncture = sessions.filter((s) => s.kind === "acupuncture");
    assert.equal(acupuncture.length, 8);
    assert.ok(acupuncture.every((s) => s.scheduled_time === "14:30" && s.duration_min === 45));
    assert.equal(sessions.filter((s) => s.kind === "herb_refill").length, 4);

    // The same panel and intake in Chinese.
    await language("简体中文");
    await waitForText(".diagnosis-panel", "脾气虚");
    await app.driver.executeScript(`document.querySelector(".diagnosis-column").scrollTop = 0`);
    await screenshot("consultation-panel-zh");
    for (const [label, name] of [
      ["① 主诉", "step1"],
      ["③ 舌诊", "step3"],
      ["④ 脉诊", "step4"],
    ]) {
      await step(label);
      await screenshot(`consultation-${name}-zh`);
    }
    await language("English");
  });

  journey("a second consultation pre-fills from the first and creates a further visit", current, async () => {
    await openConsultation(`/patients/${patient.id}/visits/new`);
    await waitForText("[data-testid=prefill-notice]", "Prefilled from visit on");
    const complaint = await find("textarea[aria-label=Complaint]");
    assert.equal(await complaint.getAttribute("value"), "Irritability and hypochondriac distension, fatigue and poor appetite");
    await (await button("View prior diagnosis")).click();
    await waitForText("[data-testid=prefill-notice]", "Spleen Qi Deficiency:");
    await submit();
    await waitForText(".diagnosis-column__head", "Saved");
    const visits = await app.invoke("list_visits", { patientId: patient.id });
    assert.equal(visits.length, 2);
    assert.equal(visits[0].time, "14:30");
    assert.equal(JSON.parse(visits[0].tongue).color, "淡白");
    assert.equal(JSON.parse(visits[0].tongue).zones.tip, "");
  });

  journey("a consultation without a patient shows the diagnosis and stores nothing", current, async () => {
    const before = await app.invoke("list_patients");
    await openConsultation("/consultation");
    await type("textarea[aria-label=Complaint]", "Headache and dizziness");
    await submit();
    await find(".diagnosis-panel .billing-card");
    assert.equal((await app.driver.findElements(By.css("[data-testid=plan-section]"))).length, 0);
    assert.deepEqual(await app.invoke("list_patients"), before);
    assert.equal((await app.invoke("list_visits", { patientId: patient.id })).length, 2);
  });

  journey("an account without credits is told so and no visit is created", current, async () => {
    const { body } = await cloudRequest(app, "POST", "/auth/login", {
      body: { email: account.email, password: account.password },
    });
    const token = body.access_token;
    // Spend the balance on diagnoses until the service refuses.
    for (let i = 0; i < 20; i += 1) {
      const answer = await cloudRequest(app, "POST", "/diagnosis/", { token, body: { chief_complaint: "x", is_pregnant: false } });
      if (answer.status === 402) break;
    }
    await openConsultation(`/patients/${patient.id}/visits/new`);
    await waitForText("[data-testid=prefill-notice]", "Prefilled");
    await submit();
    await waitForText("[role=alert]", "Insufficient credits. Please upgrade.");
    assert.equal((await app.invoke("list_visits", { patientId: patient.id })).length, 2);
    assert.equal((await app.driver.findElements(By.css(".diagnosis-column"))).length, 0);
  });
});
