// Two people editing one patient at once: the second save of a field finds it saved meanwhile,
// and the window asks which value to keep instead of overwriting either.

import assert from "node:assert/strict";
import { after, before, describe } from "node:test";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { enter, lookups, navigateInPage, setLanguage } from "../support/page.mjs";
import { screenshotAfterFrame } from "../support/screenshot.mjs";
import { signIn } from "../support/sign-in.mjs";

const button = (app, text) =>
  app.driver.wait(until.elementLocated(By.xpath(`//button[normalize-space()='${text}']`)), 15000);
const dialogOf = (app) => app.driver.wait(until.elementLocated(By.css(".conflict-dialog")), 15000);

// The window whose display and markup a failure keeps: the one driven last.
let driven;

async function openEditor(app, id, edit) {
  driven = app;
  // Within the page: the windows share one keyring, whose token is the last sign-in's, and a
  // page loaded anew would read that one.
  await navigateInPage(app.driver, `/patients/detail?id=${id}`);
  await (await button(app, edit)).click();
  await app.driver.wait(until.elementLocated(By.css("form.patient-form")), 15000);
}

async function typePhone(app, phone) {
  await enter(app.driver, await app.driver.wait(until.elementLocated(By.css('[name="phone"]')), 15000), phone);
}

const formClosed = (app) =>
  app.driver.wait(async () => (await app.driver.findElements(By.css("form.patient-form"))).length === 0, 15000, "form closed");

describe("conflicts on this computer", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  let app;
  const { waitForText } = lookups(() => app);
  before(async () => {
    app = await startApp();
    await signIn(app);
  });
  after(() => app?.close());

  // The command line beside the window writes to the same practice file, as a second seat would.
  journey("a phone saved meanwhile from the command line opens the question, in both languages", () => app, async () => {
    const { id } = await app.invoke("create_patient", {
      data: { name: "Lan Wei", first_name: "Lan", last_name: "Wei", phone: "555-0100" },
    });

    await openEditor(app, id, "Edit");
    await typePhone(app, "555-0142");
    await app.invoke("update_patient", { id, data: { phone: "555-0199" } });
    await (await button(app, "Save")).click();
    const dialog = await dialogOf(app);
    const text = await dialog.getText();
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
    await (await button(app, "保存")).click();
    assert.match(await (await dialogOf(app)).getText(), /其他电脑已修改/);
    await screenshotAfterFrame(app.driver, "conflict-dialog-zh");

    await (await button(app, "采用对方的")).click();
    await formClosed(app);
    assert.equal((await app.invoke("get_patient", { id })).phone, "555-0188");
    await setLanguage(app.driver, "English");
  });
});

// Two windows with data folders of their own on one clinic server. Runs beside a throwaway
// cluster: tests/host/with-postgres e2e/run journeys/conflicts.test.mjs
const server = process.env.VELMORA_TEST_DATABASE_URL;
describe("two windows on one clinic server", { skip: (!server && "no test server") || (!cloudBuilt && "the stand-in cloud is not built") }, () => {
  const seats = [];
  let saved;
  before(async () => {
    // The cluster is made for this run alone; its own database holds the practice.
    saved = process.env.VELMORA_DATABASE_URL;
    process.env.VELMORA_DATABASE_URL = server;
    seats.push(await startApp());
  });
  after(async () => {
    for (const seat of seats) await seat.close();
    if (saved === undefined) delete process.env.VELMORA_DATABASE_URL;
    else process.env.VELMORA_DATABASE_URL = saved;
  });

  journey("both edit the phone of one patient and the second sees the conflict", () => driven, async () => {
    const [first] = seats;
    await signIn(first);
    const second = await startApp();
    seats.push(second);
    await signIn(second);
    const { id } = await first.invoke("create_patient", {
      data: { name: "Mei Chen", first_name: "Mei", last_name: "Chen", phone: "555-0300" },
    });

    await openEditor(first, id, "Edit");
    await openEditor(second, id, "Edit");
    await typePhone(first, "555-0301");
    await typePhone(second, "555-0302");
    await (await button(first, "Save")).click();
    await formClosed(first);
    await (await button(second, "Save")).click();
    const text = await (await dialogOf(second)).getText();
    assert.match(text, /555-0301/);
    assert.match(text, /555-0302/);
    assert.equal((await second.invoke("get_patient", { id })).phone, "555-0301");
    await screenshotAfterFrame(second.driver, "conflict-dialog-server-en");
    await (await button(second, "Keep mine")).click();
    await formClosed(second);
    assert.equal((await first.invoke("get_patient", { id })).phone, "555-0302");
  });
});
