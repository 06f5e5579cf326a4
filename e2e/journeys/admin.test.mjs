import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, readFile, readdir, rm } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { promisify } from "node:util";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { assertAccessible } from "../support/axe.mjs";
import { makeDownloadHome } from "../support/download-home.mjs";
import * as page from "../support/page.mjs";
import { cloudRequest, freshAccount, signIn } from "../support/sign-in.mjs";

const run = promisify(execFile);
const artifacts = new URL("../artifacts/", import.meta.url).pathname;
let app;
let token;
let home;
let downloads;
const current = () => app;

const find = (css) => app.driver.wait(until.elementLocated(By.css(css)), 15000);
const findAll = (css) => app.driver.findElements(By.css(css));

async function screenshot(name) {
  await mkdir(artifacts, { recursive: true });
  await run("import", ["-window", "root", join(artifacts, `${name}.png`)]);
}

// Read in the page in one step: an element redrawn between a find and a read goes stale.
const textsOf = (css) =>
  app.driver.executeScript("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", css);

async function waitForText(css, pattern, timeout = 15000) {
  await app.driver.wait(async () => (await textsOf(css)).some((text) => pattern.test(text)), timeout, `${css} matching ${pattern}`);
}

const navigateInPage = (path) => page.navigateInPage(app.driver, path);

const scrollTo = (css) => app.driver.executeScript("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' })", css);

async function setLanguage(locale) {
  await find(`[title='${locale === "zh" ? "简体中文" : "English"}']`).then((button) => button.click());
}

// What the consultation, report and letter screens ask of the service, charged to the account.
async function chargeTheAccount() {
  for (const [index, complaint] of ["Irritability and rib-side distension", "Chills and runny nose", "Insomnia"].entries()) {
    const diagnosis = await cloudRequest(app, "POST", "/diagnosis/", {
      token,
      body: { chief_complaint: complaint, symptoms: [], tongue: {}, pulse: {}, is_pregnant: false, patient_id: `p-${index}` },
    });
    assert.equal(diagnosis.status, 200, JSON.stringify(diagnosis.body));
  }
  const refinement = await cloudRequest(app, "POST", "/translation/report", {
    token,
    body: { report_type: "soap", payload: { soapS: "头痛" } },
  });
  assert.equal(refinement.status, 200, JSON.stringify(refinement.body));
  const letter = await cloudRequest(app, "POST", "/letters/generate", {
    token,
    body: { letter_type: "appeal", patient_name: "Mei Chen", diagnosis_codes: [], cpt_codes: [] },
  });
  assert.equal(letter.status, 200, JSON.stringify(letter.body));
}

describe("practice administration", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  before(async () => {
    ({ home, downloads } = await makeDownloadHome());

    app = await startApp();
    const account = await signIn(app, freshAccount("Lan Wei"));
    const login = await cloudRequest(app, "POST", "/auth/login", { body: { email: account.email, password: account.password } });
    token = login.body.access_token;
    await chargeTheAccount();
  });
  after(async () => {
    await app?.close();
    if (home) await rm(home, { recursive: true, force: true });
  });

  journey("the home screen offers its four shortcuts", current, async () => {
    for (const locale of ["en", "zh"]) {
      await navigateInPage("/home");
      await find(".home__shortcuts");
      await setLanguage(locale);
      assert.deepEqual(await textsOf(".home__title"), ["新建问诊", "患者管理", "本草查询", "方剂查询"]);
      await screenshot(`admin-home-${locale}`);
    }
    await (await findAll(".home__shortcut"))[2].click();
    await app.driver.wait(async () => new URL(await app.driver.getCurrentUrl()).pathname === "/herbs", 10000);
  });

  journey("the analytics screen counts the three consultations in this month's point", current, async () => {
    const month = new Date().toISOString().slice(5, 7); // the stand-in counts months in UTC
    const figures = {
      en: ["3Total visits", "3Visits this month", "3Total patients"],
      zh: ["3总就诊次数", "3本月就诊", "3患者总数"],
    };
    for (const locale of ["en", "zh"]) {
      await setLanguage(locale);
      await navigateInPage("/analytics");
      await waitForText(".analytics__figure", new RegExp(`^${figures[locale][0]}$`));
      assert.deepEqual(await textsOf(".analytics__figure"), figures[locale]);
      // The busiest month holds 3: one line per whole number, none repeated.
      assert.deepEqual(await textsOf(".trend-chart__axis"), ["3", "2", "1", "0"]);
      const points = await textsOf("[data-testid=trend-point]");
      assert.equal(points.length, 12);
      assert.equal(points.at(-1), `${month}3`);
      assert.equal((await textsOf("[data-testid=formula-bar]")).length, 3);
      await screenshot(`admin-analytics-${locale}`);
      await assertAccessible(app.driver, `/analytics with data (${locale})`);
    }
  });

  journey("the account screen shows the balance left after the charges and the monthly grant", current, async () => {
    for (const locale of ["en", "zh"]) {
      await setLanguage(locale);
      await navigateInPage("/account");
      // 10 granted; 3 diagnoses at 1, a refinement at 0.5 and a letter at 1.
      await waitForText(".admin-balance", /^₵ 5\.50$/);
      const grant = await textsOf("[data-testid=history-row]");
      assert.equal(grant.length, 1);
      assert.match(grant[0], /^\+10\.00Monthly credit grant/);
      await screenshot(`admin-account-${locale}`);
    }
    await setLanguage("en");
  });

  journey("Usage Details lists every charge and Download CSV saves them into the download folder", current, async () => {
    await navigateInPage("/account");
    await (await find(".usage__closed button")).click();
    await app.driver.wait(async () => (await findAll("[data-testid=usage-row]")).length === 5, 15000, "five charges");
    const types = await textsOf("[data-testid=usage-row] .ledger__type");
    assert.deepEqual(types, ["AI Letter", "AI Report Refine", "AI Diagnosis", "AI Diagnosis", "AI Diagnosis"]);
    const [start, end] = await app.driver.executeScript(
      "return [...document.querySelectorAll('.usage__date input')].map((input) => input.value)",
    );
    await scrollTo(".usage__controls");
    await screenshot("admin-usage-en");

    const name = `usage_${start}_${end}.csv`;
    for (const saved of [name, name.replace(/\.csv$/, " (1).csv")]) {
      await (await find(".usage__controls .btn--seal")).click();
      await waitForText(".usage__report", new RegExp(`Saved to .*${saved.replace(/[()]/g, "\\$&")}$`));
      await app.driver.wait(async () => (await readdir(downloads)).includes(saved), 5000, saved);
    }
    assert.deepEqual((await readdir(downloads)).sort(), [name, name.replace(/\.csv$/, " (1).csv")].sort());

    const lines = (await readFile(join(downloads, name), "utf8")).split("\n");
    assert.equal(lines[0], '"Date","Time","Type","Amount","Balance After","Description"');
    assert.deepEqual(
      lines.slice(1).map((line) => line.split('","').slice(2, 5).join(" ")),
      ["letter -1.00 5.50", "translation -0.50 6.50", "diagnosis -1.00 7.00", "diagnosis -1.00 8.00", "diagnosis -1.00 9.00"],
    );
    await scrollTo(".usage__controls");
    await screenshot("admin-usage-saved-en");
  });

  journey("a download that cannot be written shows the system's reason", current, async () => {
    // The download folder, its fallbacks and home itself are gone.
    await rm(home, { recursive: true, force: true });
    await (await find(".usage__controls .btn--seal")).click();
    await waitForText(".usage__report", /^Could not save usage_.*\.csv: No such file or directory$/);
    await scrollTo(".usage__controls");
    await screenshot("admin-usage-failed-en");
  });
});
