import assert from "node:assert/strict";
import { after, before, describe } from "node:test";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { screenshot } from "../support/screenshot.mjs";
import { cloudRequest, fill, freshAccount, waitForPath } from "../support/sign-in.mjs";

let app;
const current = () => app;
const find = (css) => app.driver.wait(until.elementLocated(By.css(css)), 15000);
// Text as written, before any capitals of the style sheet.
const pageText = () => app.driver.executeScript("return document.body.textContent");
const waitForText = (text) => app.driver.wait(async () => (await pageText()).includes(text), 15000, text);

async function language(title) {
  await (await find(`[title='${title}']`)).click();
}

describe("first run", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  before(async () => {
    app = await startApp({ firstRunLead: true });
  });
  after(async () => {
    await app?.close();
  });

  journey("a new clinic is led once to its settings and offered its first patient", current, async () => {
    const account = freshAccount();
    await cloudRequest(app, "POST", "/auth/register", { body: account });
    await app.driver.get("velmora://localhost/login");
    await fill(app.driver, "input[name=email]", account.email);
    await fill(app.driver, "input[name=password]", account.password);
    await (await find("button[type=submit]")).click();

    await waitForPath(app.driver, "/settings");
    await waitForText("Welcome to Velmora");
    await screenshot("first-run-settings-en");
    await language("简体中文");
    await waitForText("欢迎使用 Velmora");
    await screenshot("first-run-settings-zh");

    await (await find("a[href='/patients']")).click();
    await waitForPath(app.driver, "/patients");
    const first = await find(".patient-list__first");
    await screenshot("first-run-patients-zh");
    await language("English");
    await waitForText("No patients yet.");
    await screenshot("first-run-patients-en");
    await first.click();
    await find("form [name=first_name]");

    // The lead is not repeated: the next start opens on the patient list, the profile still empty.
    await app.restart();
    await waitForPath(app.driver, "/patients");
    await find(".patient-list__first");
    assert.equal(await app.invoke("get_clinic_profile"), null);
    assert.equal(new URL(await app.driver.getCurrentUrl()).pathname, "/patients");
  });
});
