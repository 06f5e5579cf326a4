// The clinical loop with the keyboard alone: from the patient list to the patient, a new visit's
// intake, the diagnosis, the confirmed billing, the activated plan and the visit's superbill
// saved as PDF. Only Tab, Shift+Tab, Enter and typed text reach the window; no element is
// clicked.

import assert from "node:assert/strict";
import { after, before, describe } from "node:test";
import { Key } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { seedClinicProfile } from "../support/clinic.mjs";
import { signIn, waitForPath } from "../support/sign-in.mjs";

let app;
const current = () => app;

const keys = (...sequence) => app.driver.actions().sendKeys(...sequence).perform();

/** What has the focus: its text (or label) and the CSS selectors it answers. */
const focused = (css) =>
  app.driver.executeScript(
    `const [css] = arguments;
     const at = document.activeElement;
     if (!at || at === document.body) return { text: "", matches: false };
     const text = (at.getAttribute("aria-label") || at.innerText || at.value || "").trim();
     return { text, matches: css ? at.matches(css) : false };`,
    css ?? null,
  );

/**
 * Presses Tab until the focus is on a control whose text starts with `text` (or that answers
 * `css`), as a keyboard user would; fails when 150 presses do not get there.
 */
async function tabTo({ text, css }) {
  for (let presses = 0; presses < 150; presses++) {
    const at = await focused(css);
    if ((text && at.text.startsWith(text)) || (css && at.matches)) return;
    await keys(Key.TAB);
  }
  throw new Error(`Tab never reached ${text ?? css}`);
}

const waitForText = (text, timeout = 20000) =>
  app.driver.wait(
    async () => (await app.driver.executeScript(`return document.body.innerText`)).includes(text),
    timeout,
    `"${text}" shown`,
  );

describe("the clinical loop by keyboard", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  let patient;

  before(async () => {
    app = await startApp();
    await signIn(app);
    await seedClinicProfile(app);
    patient = await app.invoke("create_patient", { data: { name: "Mei Chen", gender: "female", dob: "1975-06-02" } });
    await app.driver.get("velmora://localhost/patients");
    await waitForText("Mei Chen");
  });
  after(() => app?.close());

  journey("patient, consultation, diagnosis, plan and superbill with the keyboard alone", current, async () => {
    await tabTo({ css: `.patient-card[data-patient-id='${patient.id}']` });
    await keys(Key.ENTER);
    await waitForPath(app.driver, "/patients/detail");

    await tabTo({ css: ".visit-timeline__new" });
    await keys(Key.ENTER);
    await waitForPath(app.driver, `/patients/${patient.id}/visits/new`);

    await tabTo({ css: "textarea[aria-label=Complaint]" });
    await keys("Irritability and hypochondriac distension, fatigue and poor appetite");
    await tabTo({ text: "⑤" });
    await keys(Key.ENTER);
    await tabTo({ text: "Submit · Analyze" });
    await keys(Key.ENTER);
    await waitForText("Treatment Plan", 60000);

    await tabTo({ text: "Confirmed" });
    await keys(Key.ENTER);
    await waitForText("✓ Confirmed");
    await tabTo({ text: "Activate Plan" });
    await keys(Key.ENTER);
    await waitForText("Plan activated");
    const plan = await app.invoke("get_active_plan", { patientId: patient.id });
    assert.equal(plan.status, "active");

    // The visit just stored, from the patient's page, and its superbill.
    const [visit] = await app.invoke("list_visits", { patientId: patient.id });
    await tabTo({ css: "a[href$='/patients/detail?id=" + patient.id + "']" });
    await keys(Key.ENTER);
    await waitForPath(app.driver, "/patients/detail");
    await tabTo({ css: `.visit-timeline__link[href$='/visits/${visit.id}']` });
    await keys(Key.ENTER);
    await waitForPath(app.driver, `/patients/${patient.id}/visits/${visit.id}`);
    await tabTo({ text: "Generate Superbill" });
    await keys(Key.ENTER);
    await waitForText("Report Preview — Generate Superbill");
    await tabTo({ text: "Save PDF" });
    await keys(Key.ENTER);
    await waitForText("Saved to patient folder", 30000);
    const files = await app.invoke("list_claim_files", { patientId: patient.id });
    assert.ok(files.some((file) => file.filename.startsWith("Superbill_")), JSON.stringify(files));
  });

  journey("a dialog takes the focus, keeps Tab inside and gives the focus back", current, async () => {
    await app.driver.get(`velmora://localhost/patients/detail?id=${patient.id}`);
    await tabTo({ css: ".visit-timeline__delete" });
    await keys(Key.ENTER);
    const inside = () => app.driver.executeScript(`return !!document.activeElement.closest("[role=alertdialog]")`);
    assert.equal(await inside(), true);
    for (const step of [Key.TAB, Key.TAB, Key.TAB, Key.chord(Key.SHIFT, Key.TAB), Key.chord(Key.SHIFT, Key.TAB)]) {
      await keys(step);
      assert.equal(await inside(), true);
    }
    await keys(Key.ESCAPE);
    assert.equal((await focused(".visit-timeline__delete")).matches, true);
  });
});
