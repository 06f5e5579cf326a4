import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { promisify } from "node:util";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { seedClinicProfile } from "../support/clinic.mjs";
import { signIn, waitForPath } from "../support/sign-in.mjs";

const run = promisify(execFile);
const artifacts = new URL("../artifacts/", import.meta.url).pathname;
let app;
const current = () => app;

const find = (css) => app.driver.wait(until.elementLocated(By.css(css)), 15000);
const button = (text) => app.driver.wait(until.elementLocated(By.xpath(`//button[normalize-space()='${text}']`)), 15000);
const valueOf = (name) => app.driver.executeScript(`return document.querySelector(arguments[0])?.value ?? null`, `input[name="${name}"]`);
const pageText = () => app.driver.executeScript("return document.body.innerText");

// The X display rather than WebDriver's screenshot, which does not return while WebKit draws
// without compositing, as it does under Xvfb.
async function screenshot(name) {
  await mkdir(artifacts, { recursive: true });
  await app.driver.sleep(300); // a frame for the last change to be drawn
  await run("import", ["-window", "root", join(artifacts, `${name}.png`)], { timeout: 10000 });
}

async function type(name, value) {
  const field = await find(`input[name="${name}"]`);
  await field.clear();
  await field.sendKeys(value);
}

async function language(title) {
  await (await find(`.top-bar [title='${title}']`)).click();
}

const zipFinding = "ZIP+4 required for the billing provider: type all 9 digits, e.g. 94558-1234";

describe("claims", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  let patient;
  let visit;
  let claimPath;
  let visitPath;

  before(async () => {
    app = await startApp();
    await signIn(app);
    await seedClinicProfile(app);
    patient = await app.invoke("create_patient", {
      data: {
        name: "Mary Ann O'Neil",
        first_name: "Mary Ann",
        last_name: "O'Neil",
        dob: "1980-07-15",
        gender: "female",
        insurance_id: "aetna",
        insurance_plan_id: "aetna-choice-pos-ii",
        insurance_policy: "W123456789",
        insurance_group: "GRP001",
        address: JSON.stringify({ street: "22 Oak Ave", city: "Sonoma", state: "CA", zip: "95476" }),
      },
    });
    visit = await app.invoke("create_visit", { data: { patient_id: patient.id, date: "2025-03-04", chief_complaint: "Low back pain" } });
    // The visit report offers a claim only for a diagnosed visit.
    const diagnosis = { patterns: [{ pattern_name_cn: "肾虚腰痛", pattern_name_en: "Kidney Deficiency Low Back Pain", confidence: 0.8 }] };
    await app.invoke("save_diagnosis_to_visit", { visitId: visit.id, diagnosisJson: JSON.stringify(diagnosis) });
    // The codes as the billing confirmation stores them.
    await app.invoke("update_visit_billing", {
      visitId: visit.id,
      data: {
        icd10_codes: JSON.stringify([{ code: "M54.50", description: "Low back pain, unspecified", rationale: "" }]),
        cpt_codes: JSON.stringify([
          { code: "97810", description: "Acupuncture, initial 15 min", units: 1, fee: 80 },
          { code: "97811", description: "Acupuncture, each addl 15 min", units: 3, fee: 50 },
        ]),
      },
    });
    claimPath = `velmora://localhost/claim?visitId=${visit.id}&patientId=${patient.id}`;
    visitPath = `velmora://localhost/patients/${patient.id}/visits/${visit.id}`;
  });
  after(async () => {
    await app?.close();
  });

  async function openClaimForm({ fromVisit = false } = {}) {
    if (fromVisit) {
      await app.driver.get(visitPath);
      const link = await app.driver.wait(until.elementLocated(By.linkText("Export 837P Claim File")), 15000);
      await link.click();
      await waitForPath(app.driver, "/claim");
    } else {
      await app.driver.get(claimPath);
    }
    // The payer comes last, from the stand-in's insurer directory.
    await app.driver.wait(async () => (await valueOf("payer_id")) === "60054", 15000, "claim form filled");
  }

  journey("a claim is written from the visit after the scrubber's finding is fixed, and deleted", current, async () => {
    await openClaimForm({ fromVisit: true });
    assert.equal(await valueOf("clinic_name"), "Harmony Acupuncture");
    assert.equal(await valueOf("first_name"), "Mary Ann");
    assert.equal(await valueOf("street"), "22 Oak Ave");
    assert.equal(await valueOf("payer_name"), "Aetna");
    assert.equal(await valueOf("service_date"), "2025-03-04");

    // The 5-digit billing ZIP is found before anything is written.
    await app.driver.wait(async () => (await pageText()).includes(zipFinding), 5000, "ZIP finding");
    await (await button("Generate Claim File")).click();
    await app.driver.wait(until.elementLocated(By.css(".claim__errors")), 5000);
    assert.deepEqual(await app.invoke("list_claim_files", { patientId: patient.id }), []);
    await screenshot("claim-form-findings-en");
    await language("简体中文");
    // The error box follows the language too, not only the note beside the field.
    const errorBox = () => app.driver.executeScript("return document.querySelector('.claim__errors')?.innerText ?? ''");
    await app.driver.wait(async () => (await errorBox()).includes("开票医师须填写 ZIP+4"), 5000, "Chinese error box");
    await screenshot("claim-form-findings-zh");
    await language("English");

    await type("clinic_address_zip", "94558-1234");
    // The field's own finding goes at once; the error box keeps its list until the next press.
    await app.driver.wait(async () => (await app.driver.findElements(By.css(".claim__finding"))).length === 0, 5000, "finding gone");
    await (await button("Generate Claim File")).click();
    await waitForPath(app.driver, "/claim/files");
    await app.driver.wait(async () => (await pageText()).includes("File created"), 5000, "File created");
    assert.match(await pageText(), /1 file\b/);
    await screenshot("claim-files-en");

    const files = await app.invoke("list_claim_files", { patientId: patient.id });
    assert.deepEqual(
      files.map((f) => f.filename),
      ["837P_Mary_Ann_O_Neil_20250304.x12"],
    );
    const segments = (await readFile(files[0].path, "utf8")).split("\n");
    assert.match(segments.find((s) => s.startsWith("CLM*")), /^CLM\*TCM\d+\*230\.00\*\*\*11:B:1\*Y\*A\*Y\*Y~$/);
    assert.deepEqual(
      segments.filter((s) => s.startsWith("SV1*")),
      ["SV1*HC:97810*80.00*UN*1***1~", "SV1*HC:97811*150.00*UN*3***1~"],
    );
    assert.ok(segments.includes("N4*Napa*CA*945581234~"));
    assert.ok(segments.includes("NM1*PR*2*Aetna*****PI*60054~"));

    // A second claim for the same visit replaces the first file.
    await openClaimForm();
    await type("clinic_address_zip", "945581234");
    await (await button("Generate Claim File")).click();
    await waitForPath(app.driver, "/claim/files");
    await app.driver.wait(async () => /1 file\b/.test(await pageText()), 5000, "one file");
    assert.equal((await app.invoke("list_claim_files", { patientId: patient.id })).length, 1);
    await language("简体中文");
    await app.driver.wait(async () => (await pageText()).includes("理赔文件"), 5000, "Chinese files screen");
    await screenshot("claim-files-zh");
    await language("English");

    await (await button("Delete")).click();
    await (await button("Confirm")).click();
    await app.driver.wait(async () => (await pageText()).includes("No claim files generated yet"), 5000, "deleted");
    assert.match(await pageText(), /0 files/);
    assert.deepEqual(await app.invoke("list_claim_files", { patientId: patient.id }), []);
  }, { timeout: 180_000 });
});
