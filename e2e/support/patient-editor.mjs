// The patient's edit form in a journey's window: opened from the patient's page, its phone typed
// in, and the wait for it to close once saved.

import { By, until } from "selenium-webdriver";

import { enter, navigateAfresh } from "./page.mjs";

/** The button with exactly this text, once it shows. */
export const button = (app, text) =>
  app.driver.wait(until.elementLocated(By.xpath(`//button[normalize-space()='${text}']`)), 15000);

/** The question a refused save opens. */
export const conflictDialog = (app) => app.driver.wait(until.elementLocated(By.css(".conflict-dialog")), 15000);

/**
 * Opens the patient's page afresh and its edit form with the button `edit` ("Edit", "编辑").
 * Within the page: windows sharing one keyring hold the token of the last sign-in, which a page
 * loaded anew would read.
 */
export async function openEditor(app, id, edit = "Edit") {
  await navigateAfresh(app.driver, `/patients/detail?id=${id}`);
  await (await button(app, edit)).click();
  await app.driver.wait(until.elementLocated(By.css("form.patient-form")), 15000);
}

export async function typePhone(app, phone) {
  await enter(app.driver, await app.driver.wait(until.elementLocated(By.css('[name="phone"]')), 15000), phone);
}

/**
 * Waits for the form's notice that the record was saved elsewhere meanwhile: it moves the form's
 * buttons, so a click meant for them waits until it is in place.
 */
export const changedMeanwhile = (app) =>
  app.driver.wait(until.elementLocated(By.css("form.patient-form .warning-box")), 15000);

export const formClosed = (app) =>
  app.driver.wait(async () => (await app.driver.findElements(By.css("form.patient-form"))).length === 0, 15000, "form closed");
