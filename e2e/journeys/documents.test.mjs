// The documents of a visit in the real window: the superbill, the SOAP note and the clinical
// report saved as PDFs into the patient's folder, a SOAP note refined into English, and a
// prior-authorization letter and an appeal written, edited, saved and kept beside the report's
// draft. The patient's name is Chinese, so every PDF embeds the CJK font.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { promisify } from "node:util";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { seedClinicProfile } from "../support/clinic.mjs";
import * as page from "../support/page.mjs";
import { localDate } from "../support/page.mjs";
import { artifacts, screenshotAfterFrame } from "../support/screenshot.mjs";
import { signIn, waitForPath } from "../support/sign-in.mjs";

const run = promisify(execFile);
let app;
const current = () => app;

const find = (css) => app.driver.wait(until.elementLocated(By.css(css)), 15000);
const byText = (tag, text) => app.driver.wait(until.elementLocated(By.xpath(`//${tag}[normalize-space()='${text}']`)), 15000);
// The text as written, not as the styles case it (card titles show in capitals).
const pageText = () => app.driver.executeScript("return document.body.textContent");
const waitForText = (text, timeout = 15000) =>
  app.driver.wait(async () => (await pageText().catch(() => "")).includes(text), timeout, `"${text}" shown`);
const valueOf = (css) => app.driver.executeScript("return document.querySelector(arguments[0])?.value ?? null", css);

/** The display, after a frame for the last change to be drawn. */
const screenshot = (name) => screenshotAfterFrame(app.driver, name);
const press = (element) => page.press(app.driver, element);
const setLanguage = (title) => page.setLanguage(app.driver, title);
const enter = async (css, value) => page.enter(app.driver, await find(css), value);

/** The text poppler reads from a saved PDF, and its first page drawn into the artifacts. */
async function readPdf(path, pictureName) {
  const { stdout } = await run("pdftotext", ["-layout", path, "-"], { maxBuffer: 1 << 24 });
  await mkdir(artifacts, { recursive: true });
  await run("pdftoppm", ["-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", path, join(artifacts, pictureName)]);
  return stdout.replace(/[ \t]+/g, " ");
}

const diagnosis = JSON.stringify({
  patterns: [
    { pattern_name_cn: "肝郁气滞", pattern_name_en: "Liver Qi Stagnation", explanation: "Emotional strain binds the liver qi.", confidence: 0.82, framework: "Zang-Fu" },
  ],
  herbal_treatment: [
    {
      formula_name_cn: "逍遥散",
      formula_name_en: "Xiaoyao San",
      rationale: "Spreads liver qi and nourishes blood.",
      composition: [
        { herb: "柴胡", herb_en: "Bupleurum", dosage: "9g" },
        { herb: "当归", herb_en: "Angelica", dosage: "9g" },
      ],
    },
  ],
  acupuncture_treatment: [
    { point_code: "LR3", point_name_cn: "太冲", point_name_en: "Taichong", meridian_en: "Liver", indication: "疏肝", indication_en: "Spreads liver qi", technique_en: "Reducing" },
    { point_code: "GB20", point_name_cn: "风池", point_name_en: "Fengchi", meridian_en: "Gallbladder", indication_en: "Relieves neck pain", technique_en: "Even" },
  ],
  safety_warnings: [],
});

describe("documents", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  let patient;
  let visit;
  let openSessions;
  const visitPath = () => `velmora://localhost/patients/${patient.id}/visits/${visit.id}`;
  const today = new Date().toISOString().slice(0, 10);

  before(async () => {
    app = await startApp();
    await signIn(app);
    await seedClinicProfile(app);
    patient = await app.invoke("create_patient", {
      data: { name: "张伟", gender: "male", dob: "1980-05-01", insurance_id: "aetna", insurance_plan_id: "aetna-choice-pos-ii", insurance_policy: "W123456789" },
    });
    // Two earlier scored visits make the clinical report's pain trend.
    for (const [days, pain] of [[-21, 8], [-14, 6]]) {
      const earlier = await app.invoke("create_visit", { data: { patient_id: patient.id, date: localDate(days), chief_complaint: "Neck pain" } });
      await app.invoke("update_visit_billing", { visitId: earlier.id, data: { pain_scale_pre: pain } });
    }
    visit = await app.invoke("create_visit", {
      data: {
        patient_id: patient.id,
        date: localDate(-7),
        chief_complaint: "Neck pain for eight weeks",
        symptoms: JSON.stringify(["headache", "irritability"]),
        tongue: JSON.stringify({ color: "淡红", coating: "薄白", shape: "", zones: { tip: "" }, has_photo: false }),
        pulse: JSON.stringify({ rate: "72", quality: "弦", positions: {} }),
        insurer_id: "aetna",
        insurance_plan_id: "aetna-choice-pos-ii",
      },
    });
    await app.invoke("save_diagnosis_to_visit", { visitId: visit.id, diagnosisJson: diagnosis });
    await app.invoke("update_visit_billing", {
      visitId: visit.id,
      data: {
        pain_scale_pre: 5,
        pain_scale_post: 2,
        treatment_start: "09:00",
        treatment_end: "09:45",
        icd10_codes: JSON.stringify([{ code: "M54.2", description: "Cervicalgia", rationale: "" }]),
        cpt_codes: JSON.stringify([
          { code: "97810", description: "Acupuncture, initial 15 min", units: 1, fee: 80 },
          { code: "97811", description: "Acupuncture, each addl 15 min", units: 3, fee: 50 },
        ]),
      },
    });
    const plan = await app.invoke("create_treatment_plan", {
      data: { patient_id: patient.id, created_visit_id: visit.id, started_on: localDate(1), weeks: 4, acupuncture_cadence: 2, herb_cadence_days: 7, visit_time: "09:00", visit_duration_min: 45 },
    });
    const sessions = await app.invoke("list_plan_sessions", { planId: plan.id });
    openSessions = sessions.filter((s) => s.kind === "acupuncture" && !s.completed_at).length;
  });
  after(() => app?.close());

  /** From the visit's report view, the document the button opens. */
  async function openFromVisit(label, heading) {
    await app.driver.get(visitPath());
    await press(await byText("a", label));
    await waitForText(heading);
  }

  async function savedFile(prefix) {
    const files = await app.invoke("list_claim_files", { patientId: patient.id });
    return files.find((file) => file.filename.startsWith(`${prefix}_张伟_`));
  }

  async function savePdf() {
    await press(await byText("button", "Save PDF"));
    await waitForText("Saved to patient folder", 30000);
  }

  journey("each report of the visit is saved as a PDF into the patient's folder", current, async () => {
    await openFromVisit("Generate Superbill", "Report Preview — Generate Superbill");
    await waitForText("Aetna — Choice POS II");
    await screenshot("reports-superbill-en");
    await setLanguage("简体中文");
    await waitForText("报告预览 — 生成账单");
    await screenshot("reports-superbill-zh");
    await setLanguage("English");
    await savePdf();
    const superbill = await savedFile("Superbill");
    assert.equal(superbill.filename, `Superbill_张伟_${localDate(-7)}.pdf`);
    assert.ok(superbill.size_bytes < 200 * 1024, `a one-page superbill with a Chinese name is ${superbill.size_bytes} bytes`);
    const billText = await readPdf(superbill.path, "pdf-superbill");
    assert.ok(billText.includes("Patient: 张伟"), billText);
    assert.ok(billText.includes("97811 Acupuncture, each addl 15 min 3 $50.00 $150.00"), billText);
    assert.ok(billText.includes("Total: $230.00"), billText);

    await openFromVisit("SOAP Note", "Report Preview — SOAP Note");
    await savePdf();
    const soap = await savedFile("SOAP");
    const soapText = await readPdf(soap.path, "pdf-soap");
    for (const expected of ["SOAP NOTE", "Neck pain for eight weeks", "Tongue: color: 淡红, coating: 薄白", "Liver Qi Stagnation (肝郁气滞) — Zang-Fu, 82%"]) {
      assert.ok(soapText.includes(expected), `${expected} in\n${soapText}`);
    }

    await openFromVisit("Clinical Report", "Report Preview — Clinical Report");
    await screenshot("reports-clinical-en");
    await setLanguage("简体中文");
    await waitForText("报告预览 — 临床报告");
    await screenshot("reports-clinical-zh");
    await setLanguage("English");
    await savePdf();
    const clinical = await savedFile("Clinical_Report");
    const clinicalText = await readPdf(clinical.path, "pdf-clinical");
    for (const expected of ["CLINICAL REPORT", "Taichong LR3 Liver Spreads liver qi Reducing", "Herbal Formula: Xiaoyao San (逍遥散)", "Pain Trend:", `${localDate(-21)} ████████░░ 8/10`, `${localDate(-7)} █████░░░░░ 5/10`]) {
      assert.ok(clinicalText.includes(expected), `${expected} in\n${clinicalText}`);
    }
    const names = (await app.invoke("list_claim_files", { patientId: patient.id })).map((file) => file.filename).sort();
    assert.deepEqual(names, [clinical.filename, soap.filename, superbill.filename].sort());
  }, { timeout: 240_000 });

  journey("a SOAP note refined into English keeps its English texts through a reload", current, async () => {
    await openFromVisit("SOAP Note", "Report Preview — SOAP Note");
    await press(await byText("button", "AI Refine for Insurance (0.5 cr)"));
    await waitForText("Refined · 0.5 credits", 30000);
    await waitForText("Subjective (S) — English");
    const english = await app.driver.executeScript("return [...document.querySelectorAll('.report__text')].map((area) => area.value)");
    assert.ok(english[0].length > 0 && english[0] !== "", "an English subjective text");
    const stored = JSON.parse((await app.invoke("get_visit", { id: visit.id })).report_draft_en);
    assert.equal(stored.soapS, english[0]);

    await app.driver.navigate().refresh();
    await waitForText("Re-refine (0.5 cr)");
    await waitForText("Subjective (S) — English");
    assert.deepEqual(await app.driver.executeScript("return [...document.querySelectorAll('.report__text')].map((area) => area.value)"), english);
  }, { timeout: 120_000 });

  journey("a prior-authorization letter and an appeal are written, edited, saved, and kept through a report save", current, async () => {
    await openFromVisit("Prior Auth", "Prior Authorization Request");
    await waitForText("Click 'AI Generate' to create a letter from visit data");
    assert.equal(await valueOf(".card--gold input[type=number]"), String(openSessions));
    assert.equal(await valueOf(".card--gold input:not([type=number])"), `2x/week for ${Math.ceil(openSessions / 2)} weeks`);
    await screenshot("letters-empty-en");
    await press(await byText("button", "AI Generate"));
    await waitForText("Letter generated successfully", 30000);
    await waitForText("PRIOR AUTHORIZATION REQUEST");
    const necessity = "textarea[aria-label='Medical Necessity']";
    await enter(necessity, "Edited by hand: acupuncture restores neck function for work.");
    await savePdf();
    await screenshot("letters-prior-auth-en");
    await setLanguage("简体中文");
    await waitForText("医学必要性");
    await screenshot("letters-prior-auth-zh");
    await setLanguage("English");
    const priorAuth = await savedFile("Prior_Auth");
    assert.equal(priorAuth.filename, `Prior_Auth_张伟_${today}.pdf`);
    const priorText = await readPdf(priorAuth.path, "pdf-prior-auth");
    for (const expected of ["To: Aetna", "RE: Prior Authorization Request — 张伟", "Edited by hand: acupuncture restores neck function for work.", "Respectfully,", "Lin Zhou, L.Ac."]) {
      assert.ok(priorText.includes(expected), `${expected} in\n${priorText}`);
    }

    await openFromVisit("Appeal Letter", "Appeal Letter");
    await enter("textarea[placeholder^='Enter the reason']", "Not medically necessary");
    await press(await byText("button", "AI Generate"));
    await waitForText("Letter generated successfully", 30000);
    await waitForText("APPEAL OF CLAIM DENIAL");
    assert.match(await valueOf("textarea[aria-label='Denial Rebuttal']"), /"Not medically necessary"/);
    await enter("textarea[aria-label='Regulatory Support']", "Edited appeal: the plan covers acupuncture for neck pain.");
    await savePdf();
    await setLanguage("简体中文");
    await waitForText("拒赔反驳");
    await screenshot("letters-appeal-zh");
    await setLanguage("English");
    const appealText = await readPdf((await savedFile("Appeal_Letter")).path, "pdf-appeal");
    assert.ok(appealText.includes("Edited appeal: the plan covers acupuncture for neck pain."), appealText);

    // A report's draft save keeps both letters; each letter opens again as it was left.
    await openFromVisit("Generate Superbill", "Report Preview — Generate Superbill");
    await press(await byText("button", "Save Draft"));
    await waitForText("Settings saved");
    const draft = JSON.parse((await app.invoke("get_visit", { id: visit.id })).report_draft);
    assert.equal(draft.soapS.split("\n")[0], "Neck pain for eight weeks");
    assert.equal(draft.letter_draft_prior_auth.sections.medical_necessity, "Edited by hand: acupuncture restores neck function for work.");
    assert.equal(draft.letter_draft_prior_auth.sessionsRequested, openSessions);
    assert.equal(draft.letter_draft_appeal.denialReason, "Not medically necessary");
    assert.equal(draft.letter_draft_appeal.sections.regulatory_support, "Edited appeal: the plan covers acupuncture for neck pain.");

    await openFromVisit("Prior Auth", "Prior Authorization Request");
    await app.driver.wait(async () => (await valueOf(necessity)) === "Edited by hand: acupuncture restores neck function for work.", 15000, "restored draft");
    await waitForPath(app.driver, "/letters");
  }, { timeout: 240_000 });
});
