// When the service is unreachable or silent, in the real window: the local records stay open
// behind a banner, every wait ends with a plain message, and nothing is lost or made twice.

import assert from "node:assert/strict";
import { after, before, describe } from "node:test";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { localDate, setLanguage } from "../support/page.mjs";
import { screenshot } from "../support/screenshot.mjs";
import { fill, followLink, signIn, waitForPath } from "../support/sign-in.mjs";

let app;
let account;
let patient;
let visit;
const current = () => app;

const texts = {
  banner: {
    en: "Working offline — the Velmora service cannot be reached. Your records are here; AI, reference and insurer features return when the connection does.",
    zh: "离线工作中 — 无法连接 Velmora 服务。您的病历都保存在本机；AI、参考资料和保险公司功能将在网络恢复后重新可用。",
  },
  timeout: {
    en: "The Velmora service did not answer in time. Nothing was lost; try again.",
    zh: "Velmora 服务未能及时响应。没有丢失任何内容，请重试。",
  },
  unreachable: { zh: "无法连接 Velmora 服务，请检查网络连接。" },
};

const find = (css, timeout = 15000) => app.driver.wait(until.elementLocated(By.css(css)), timeout);
const button = (text) => app.driver.wait(until.elementLocated(By.xpath(`//button[normalize-space()='${text}']`)), 15000);
/** The page's text, read in one script while the page may still be redrawing. */
const pageText = (css) => app.driver.executeScript(`return document.querySelector(arguments[0])?.innerText ?? null`, css);
const waitForText = (css, text, timeout = 15000) =>
  app.driver.wait(async () => (await pageText(css).catch(() => null)) === text, timeout, `${css} to read "${text}"`);

describe("when the service is slow or unreachable", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  before(async () => {
    app = await startApp();
    account = await signIn(app);
    patient = await app.invoke("create_patient", {
      data: { name: "Mei Chen", gender: "female", insurance_id: "aetna", insurance_plan_id: "aetna-choice-pos-ii" },
    });
    visit = await app.invoke("create_visit", {
      data: { patient_id: patient.id, date: localDate(-3), time: "10:00", chief_complaint: "Neck pain" },
    });
    await app.invoke("create_treatment_plan", {
      data: {
        patient_id: patient.id,
        created_visit_id: visit.id,
        started_on: localDate(-3),
        weeks: 4,
        acupuncture_cadence: 2,
        herb_cadence_days: 7,
        visit_time: "10:00",
        visit_duration_min: 45,
      },
    });
  });
  after(async () => app?.close());

  journey("started with the service gone, the app opens the patient list under the offline banner", current, async () => {
    await app.stopCloud();
    await app.restart();
    await waitForPath(app.driver, "/patients");
    await waitForText(".offline-banner", texts.banner.en);
    await waitForText(".patient-list__count", "1 patients");
    assert.equal(await pageText(".top-bar__user-name"), null);
    await screenshot("offline-banner-en");
    await setLanguage(app.driver, "简体中文");
    await waitForText(".offline-banner", texts.banner.zh);
    await screenshot("offline-banner-zh");
    await setLanguage(app.driver, "English");
  });

  journey("offline, a patient's detail and the schedule open from the local records", current, async () => {
    await followLink(app.driver, `[data-testid=patient-sidebar] a[href*='${patient.id}']`, "/patients/detail");
    await waitForText("[data-testid=patient-name]", "Mei Chen");
    await followLink(app.driver, ".top-bar a[href='/schedule']", "/schedule");
    await find("[data-testid=count-upcoming]");
    await waitForText(".offline-banner", texts.banner.en);
  });

  journey("with the service back, the banner goes and the user returns to the top bar", current, async () => {
    await app.startCloud();
    // The layout asks again every 30 seconds.
    await app.driver.wait(async () => (await pageText(".offline-banner")) === null, 45000, "the banner to go");
    await waitForText(".top-bar__user-name", account.name);
    assert.equal(new URL(await app.driver.getCurrentUrl()).pathname, "/schedule");
  });

  journey(
    "a consultation submitted while the service stays silent ends with the message, keeps every field and creates no visit",
    current,
    async () => {
      await app.stopCloud();
      await app.startCloud(["--fault", "POST:/api/diagnosis/=hang", "--fault", "POST:/api/auth/login=hang"]);
      await app.driver.get(`velmora://localhost/consultation?patient_id=${patient.id}`);
      const complaint = await find("textarea[aria-label=Complaint]");
      // The intake is pre-filled from the seeded visit first.
      await app.driver.wait(async () => (await complaint.getAttribute("value")) === "Neck pain", 15000, "the pre-fill");
      await complaint.clear();
      await complaint.sendKeys("Stiff neck since the weekend");
      await (await button("⑤ History")).click();
      await (await button("Submit · Analyze")).click();
      // The AI calls wait two minutes before they give up.
      await waitForText("[role=alert]", texts.timeout.en, 135000);
      // The call that got no answer takes the layout offline until the service answers again.
      await waitForText(".offline-banner", texts.banner.en);
      assert.equal(await (await button("Submit · Analyze")).isEnabled(), true);
      const visits = await app.invoke("list_visits", { patientId: patient.id });
      assert.deepEqual(visits.map((v) => v.id), [visit.id]);
      await (await button("① Complaint")).click();
      assert.equal(await (await find("textarea[aria-label=Complaint]")).getAttribute("value"), "Stiff neck since the weekend");
    },
    { timeout: 180_000 },
  );

  journey(
    "signing in while the service stays silent ends within the deadline, and the button works again",
    current,
    async () => {
      await (await find(".top-bar__logout")).click();
      await waitForPath(app.driver, "/login");
      await fill(app.driver, "input[name=email]", account.email);
      await fill(app.driver, "input[name=password]", account.password);
      const started = Date.now();
      await (await find("button[type=submit]")).click();
      await waitForText("[role=alert]", texts.timeout.en, 30000);
      assert.ok(Date.now() - started < 25000, `the message came after ${Date.now() - started} ms`);
      assert.equal(await pageText("button[type=submit]"), "Log In");
      await screenshot("sign-in-timeout-en");

      // Pressed again, in Chinese, the button sends again and the wait ends again.
      await (await find("[title='简体中文']")).click();
      await (await find("button[type=submit]")).click();
      await waitForText("button[type=submit]", "...", 5000);
      await waitForText("[role=alert]", texts.timeout.zh, 30000);
      await screenshot("sign-in-timeout-zh");

      // A connection closed without an answer says so at once.
      await app.stopCloud();
      await app.startCloud(["--fault", "POST:/api/auth/login=close"]);
      await (await find("button[type=submit]")).click();
      await waitForText("[role=alert]", texts.unreachable.zh, 10000);

      await app.stopCloud();
      await app.startCloud();
      await (await find("button[type=submit]")).click();
      await waitForPath(app.driver, "/patients");
      await (await find("[title='English']")).click();
    },
    { timeout: 120_000 },
  );
});
