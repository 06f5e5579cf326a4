import assert from "node:assert/strict";
import { after, before, describe } from "node:test";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { cloudRequest, signIn } from "../support/sign-in.mjs";

let app;
let account;
const current = () => app;

const find = (css) => app.driver.wait(until.elementLocated(By.css(css)), 15000);
const button = (text) => app.driver.wait(until.elementLocated(By.xpath(`//button[normalize-space()='${text}']`)), 15000);
const pageText = (css) => app.driver.executeScript(`return document.querySelector(arguments[0])?.innerText ?? ""`, css);

// The stand-in is started with its diagnosis route staged to fail as the AI service would.
describe("consultation when the AI service fails", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  before(async () => {
    app = await startApp({ cloudArgs: ["--fault", "POST:/api/diagnosis/=502"] });
    account = await signIn(app);
  });
  after(async () => app?.close());

  journey("a 502 says nothing was charged, creates no visit and keeps the form", current, async () => {
    const patient = await app.invoke("create_patient", { data: { name: "Jun Zhao" } });
    await app.driver.get(`velmora://localhost/consultation?patient_id=${patient.id}`);
    const complaint = await find("textarea[aria-label=Complaint]");
    await complaint.sendKeys("Low back pain for three months");
    await (await button("⑤ History")).click();
    await (await button("Submit · Analyze")).click();
    await app.driver.wait(
      async () => (await pageText("[role=alert]").catch(() => "")) === "AI analysis failed (no charge). Please try again.",
      20000,
      "the no-charge message",
    );
    assert.deepEqual(await app.invoke("list_visits", { patientId: patient.id }), []);
    const { body } = await cloudRequest(app, "POST", "/auth/login", { body: { email: account.email, password: account.password } });
    const me = await cloudRequest(app, "GET", "/auth/me", { token: body.access_token });
    assert.equal(me.body.balance, 10);
    await (await button("① Complaint")).click();
    assert.equal(await (await find("textarea[aria-label=Complaint]")).getAttribute("value"), "Low back pain for three months");
  });
});
