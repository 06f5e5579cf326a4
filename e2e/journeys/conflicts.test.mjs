// Two people editing one patient, or the clinic profile, at once: the second save of a field finds
// it saved meanwhile, and the window asks which value to keep instead of overwriting either. Here the command line
// beside the window is the other seat; clinic-server.test.mjs has two windows on one server.

import assert from "node:assert/strict";
import { after, before, describe } from "node:test";

import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { enter, localDate, lookups, navigateAfresh, navigateInPage, press, setLanguage } from "../support/page.mjs";
import { button, changedMeanwhile, conflictDialog, formClosed, openEditor, typePhone } from "../support/patient-editor.mjs";
import { screenshotAfterFrame } from "../support/screenshot.mjs";
import { signIn } from "../support/sign-in.mjs";

describe("conflicts on this computer", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  let app;
  const { waitForText } = lookups(() => app);
  before(async () => {
    app = await startApp();
    await signIn(app);
  });
  after(() => app?.close());

  journey("a phone saved meanwhile from the command line opens the question, in both languages", () => app, async () => {
    const { id } = await app.invoke("create_patient", {
      data: { name: "Lan Wei", first_name: "Lan", last_name: "Wei", phone: "555-0100" },
    });

    await openEditor(app, id);
    await typePhone(app, "555-0142");
    await app.invoke("update_patient", { id, data: { phone: "555-0199" } });
    await changedMeanwhile(app);
    await (await button(app, "Save")).click();
    const text = await (await conflictDialog(app)).getText();
    assert.match(text, /Changed on another computer/);
    assert.match(text, /555-0142/);
    assert.match(text, /Saved meanwhile by .+ at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d/);
    assert.match(text, /555-0199/);
    assert.equal((await app.invoke("get_patient", { id })).phone, "555-0199");
    await screenshotAfterFrame(app.driver, "conflict-dialog-en");

    await (await button(app, "Keep mine")).click();
    await formClosed(app);
    assert.equal((await app.invoke("get_patient", { id })).phone, "555-0142");
    await waitForText("555-0142");

    await setLanguage(app.driver, "简体中文");
    await openEditor(app, id, "编辑");
    await typePhone(app, "555-0177");
    await app.invoke("update_patient", { id, data: { phone: "555-0188" } });
    await changedMeanwhile(app);
    await (await button(app, "保存")).click();
    assert.match(await (await conflictDialog(app)).getText(), /其他电脑已修改/);
    await screenshotAfterFrame(app.driver, "conflict-dialog-zh");

    await (await button(app, "采用对方的")).click();
    await formClosed(app);
    assert.equal((await app.invoke("get_patient", { id })).phone, "555-0188");
    await setLanguage(app.driver, "English");
  });

  journey("the clinic profile keeps another seat's field and asks about the one both changed", () => app, async () => {
    const profile = () => app.invoke("get_clinic_profile");
    // The other seat edits the profile as the window does: only the fields it changes, with their base.
    const elsewhere = (data, base) => app.invoke("upsert_clinic_profile", { data, base });
    await app.invoke("upsert_clinic_profile", { data: { clinic_name: "Jade Clinic", clinic_phone: "555-0100" } });
    const phoneField = () => app.driver.wait(until.elementLocated(By.css('input[name="clinic_phone"]')), 15000);
    const save = async () => (await app.driver.findElement(By.css(".settings__actions button"))).click();

    await navigateInPage(app.driver, "/settings");
    await enter(app.driver, await phoneField(), "555-0142");
    await elsewhere({ clinic_phone: "555-0199", tax_id: "12-3" }, { clinic_phone: "555-0100", tax_id: null });
    await save();
    const text = await (await conflictDialog(app)).getText();
    assert.match(text, /Phone/);
    assert.match(text, /555-0142/);
    assert.match(text, /555-0199/);
    assert.doesNotMatch(text, /12-3/);
    await screenshotAfterFrame(app.driver, "conflict-profile-en");
    await (await button(app, "Keep mine")).click();
    await waitForText("Settings saved");
    assert.deepEqual(
      (({ clinic_name, clinic_phone, tax_id }) => ({ clinic_name, clinic_phone, tax_id }))(await profile()),
      { clinic_name: "Jade Clinic", clinic_phone: "555-0142", tax_id: "12-3" },
    );

    await setLanguage(app.driver, "简体中文");
    // Typed into only once drawn afresh: a form still on its way out would take the typing with it.
    await navigateAfresh(app.driver, "/settings");
    await app.driver.wait(async () => (await (await phoneField()).getAttribute("value")) === "555-0142", 15000);
    await enter(app.driver, await phoneField(), "555-0177");
    await elsewhere({ clinic_phone: "555-0188" }, { clinic_phone: "555-0142" });
    await save();
    assert.match(await (await conflictDialog(app)).getText(), /其他电脑已修改/);
    await screenshotAfterFrame(app.driver, "conflict-profile-zh");
    await (await button(app, "采用对方的")).click();
    await app.driver.wait(async () => (await (await phoneField()).getAttribute("value")) === "555-0188", 15000);
    assert.equal((await profile()).clinic_phone, "555-0188");
    await setLanguage(app.driver, "English");
  });

  journey("the plan editor takes a note saved meanwhile and asks about a dose both changed", () => app, async () => {
    const patient = await app.invoke("create_patient", { data: { name: "Mei Chen", first_name: "Mei", last_name: "Chen" } });
    const visit = await app.invoke("create_visit", { data: { patient_id: patient.id, date: localDate(-1), time: "09:00" } });
    const formula = (dose) => JSON.stringify({ name: "Xiaoyao San", herbs: [{ herb: "Bupleurum (柴胡)", dose }] });
    const plan = await app.invoke("create_treatment_plan", {
      data: {
        patient_id: patient.id,
        created_visit_id: visit.id,
        started_on: localDate(-1),
        weeks: 4,
        formula_json: formula("10g"),
        acupuncture_cadence: 2,
        herb_cadence_days: 7,
      },
    });
    const stored = () => app.invoke("get_active_plan", { patientId: patient.id });
    // The other seat changes the dose and the notes, as the window does: with what it loaded.
    const elsewhere = (dose, notes, loaded) =>
      app.invoke("update_treatment_plan", {
        data: { id: plan.id, formula_json: formula(dose), notes },
        base: { formula_json: loaded.formula_json, notes: loaded.notes },
      });
    const planDialog = () => app.driver.wait(until.elementLocated(By.css(".plan-dialog")), 15000);
    const editDose = async (openLabel, doseLabel, dose) => {
      await navigateAfresh(app.driver, `/patients/detail?id=${patient.id}`);
      await press(app.driver, await button(app, openLabel));
      await enter(app.driver, await (await planDialog()).findElement(By.css(`input[aria-label='${doseLabel}']`)), dose);
    };
    const saveIn = async (label) => press(app.driver, await (await planDialog()).findElement(By.xpath(`.//button[normalize-space()='${label}']`)));

    await editDose("Modify Plan", "Dose", "12g");
    await elsewhere("15g", "Walk after meals", await stored());
    await saveIn("Save");
    const text = await (await conflictDialog(app)).getText();
    assert.match(text, /Formula/);
    assert.match(text, /Bupleurum \(柴胡\) 12g/);
    assert.match(text, /Bupleurum \(柴胡\) 15g/);
    // Only the other seat changed the notes: they are in the dialog already, and not asked about.
    assert.doesNotMatch(text, /Walk after meals/);
    assert.equal(await (await (await planDialog()).findElement(By.css(".plan-dialog__notes textarea"))).getAttribute("value"), "Walk after meals");
    await screenshotAfterFrame(app.driver, "conflict-plan-en");
    await (await button(app, "Keep mine")).click();
    await app.driver.wait(async () => (await app.driver.findElements(By.css(".plan-dialog"))).length === 0, 15000);
    const kept = await stored();
    assert.equal(JSON.parse(kept.formula_json).herbs[0].dose, "12g");
    assert.equal(kept.notes, "Walk after meals");

    await setLanguage(app.driver, "简体中文");
    await editDose("调整方案", "剂量", "14g");
    await elsewhere("16g", "Walk after meals", await stored());
    await saveIn("保存");
    assert.match(await (await conflictDialog(app)).getText(), /其他电脑已修改/);
    await screenshotAfterFrame(app.driver, "conflict-plan-zh");
    await (await button(app, "采用对方的")).click();
    await app.driver.wait(async () => (await app.driver.findElements(By.css(".plan-dialog"))).length === 0, 15000);
    assert.equal(JSON.parse((await stored()).formula_json).herbs[0].dose, "16g");
    await setLanguage(app.driver, "English");
  });
});
