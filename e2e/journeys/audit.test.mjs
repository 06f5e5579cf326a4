// The activity log in the real window: a patient's phone and allergies changed in the form show
// in the patient's History with their old and new values, in English and in Chinese; the
// Settings' Activity screen lists them under the chain check's result, and its CSV holds them.

import assert from "node:assert/strict";
import { readFile, readdir, rm } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { makeDownloadHome } from "../support/download-home.mjs";
import * as page from "../support/page.mjs";
import { localDate } from "../support/page.mjs";
import { screenshotAfterFrame } from "../support/screenshot.mjs";
import { freshAccount, signIn } from "../support/sign-in.mjs";

let app;
let home;
let downloads;
let account;
let patient;
const current = () => app;

const find = (css) => app.driver.wait(until.elementLocated(By.css(css)), 15000);
const button = (text) => app.driver.wait(until.elementLocated(By.xpath(`//button[normalize-space()='${text}']`)), 15000);
const textsOf = (css) =>
  app.driver.executeScript("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", css);
const screenshot = (name) => screenshotAfterFrame(app.driver, name);
const press = (element) => page.press(app.driver, element);
const setLanguage = (title) => page.setLanguage(app.driver, title);
const enter = (element, value) => page.enter(app.driver, element, value);

/** Waits until every text in `expected` is one of the texts of the elements matching `css`. */
async function waitForAll(css, expected) {
  let seen = [];
  await app.driver
    .wait(async () => {
      seen = await textsOf(css);
      return expected.every((text) => seen.includes(text));
    }, 15000)
    .catch(() => assert.fail(`${css}: expected ${JSON.stringify(expected)} among ${JSON.stringify(seen)}`));
}

const navigateInPage = (path) => page.navigateInPage(app.driver, path);

describe("activity log", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  before(async () => {
    ({ home, downloads } = await makeDownloadHome());

    app = await startApp();
    account = freshAccount("Lan Wei");
    await signIn(app, account);
    // Made on the command line, so the log names two people.
    patient = await app.invoke("create_patient", {
      data: { name: "Mei Chen", first_name: "Mei", last_name: "Chen", gender: "female", phone: "555-0100" },
    });
  });
  after(async () => {
    await app?.close();
    if (home) await rm(home, { recursive: true, force: true });
  });

  journey("the phone and allergies changed in the form show in the patient's History in both languages", current, async () => {
    await app.driver.get(`velmora://localhost/patients/detail?id=${patient.id}`);
    await press(await button("Edit"));
    const form = await find("form.patient-form");
    await enter(await form.findElement(By.css("[name=phone]")), "555-0199");
    await enter(await form.findElement(By.css("[name=allergies]")), "penicillin");
    await press(await form.findElement(By.xpath(".//button[normalize-space()='Save']")));
    await app.driver.wait(async () => (await app.driver.findElements(By.css("form.patient-form"))).length === 0, 15000, "form closed");

    await press(await button("History"));
    await find(".patient-history");
    await waitForAll("[data-testid=history-change]", ["Phone: 555-0100 → 555-0199", "Allergies: none → penicillin"]);
    const heads = await textsOf(".patient-history__head");
    assert.match(heads[0], new RegExp(`^Changed · Patient.*${account.email.replace(/[.]/g, "\\.")}$`));
    assert.ok(heads.some((head) => /^Created · Patient.*command line \(/.test(head)), heads.join(" | "));
    await screenshot("audit-history-en");

    await setLanguage("简体中文");
    await waitForAll("[data-testid=history-change]", ["电话: 555-0100 → 555-0199", "过敏史: 无 → penicillin"]);
    assert.match((await textsOf(".patient-history__head"))[0], /^修改 · 患者/);
    await screenshot("audit-history-zh");
    await setLanguage("English");
    await press(await button("Close"));
  });

  journey("Settings' Activity lists the changes under the chain check, and its CSV holds them", current, async () => {
    await navigateInPage("/settings");
    await find(".settings__activity-hint");
    await app.driver.executeScript("document.querySelector('.settings__activity-hint').scrollIntoView({ block: 'center' })");
    await screenshot("audit-settings-en");
    await setLanguage("简体中文");
    await waitForAll(".settings__activity-link", ["打开操作日志"]);
    await screenshot("audit-settings-zh");
    await setLanguage("English");

    await press(await find(".settings__activity-link"));
    await waitForAll("[data-testid=chain-verdict]", [
      `Chain check passed: all ${(await app.invoke("verify_audit_log")).entries} entries are intact.`,
    ]);
    const rows = await textsOf("[data-testid=activity-row]");
    const change = rows.find((row) => row.includes("Phone: 555-0100 → 555-0199"));
    assert.ok(change, rows.join(" | "));
    assert.ok(change.includes("Allergies: none → penicillin") && change.includes(account.email), change);
    await screenshot("audit-activity-en");

    // Filtered to the account, only its own entries are left.
    await enter(await find("input[name=actor]"), account.email);
    await press(await button("Filter"));
    await app.driver.wait(async () => {
      const shown = await textsOf("[data-testid=activity-row]");
      return shown.length > 0 && shown.every((row) => row.includes(account.email));
    }, 15000, "only the account's entries");

    await press(await button("Export CSV"));
    const name = `activity_${localDate()}.csv`;
    await app.driver.wait(async () => (await readdir(downloads)).includes(name), 15000, name);
    const lines = (await readFile(join(downloads, name), "utf8")).split("\n");
    assert.equal(lines[0], '"Time (UTC)","Person","Computer","Action","Record Kind","Record","Patient","Changes"');
    const saved = lines.find((line) => line.includes('"updated","patient"'));
    assert.ok(saved, lines.join("\n"));
    assert.ok(saved.includes(`"${account.email}"`), saved);
    assert.ok(saved.endsWith('"allergies: (none) → penicillin; phone: 555-0100 → 555-0199"'), saved);

    await setLanguage("简体中文");
    await waitForAll("[data-testid=chain-verdict]", [
      `链校验通过：全部 ${(await app.invoke("verify_audit_log")).entries} 条记录完好。`,
    ]);
    await screenshot("audit-activity-zh");
    await setLanguage("English");
  });
});
