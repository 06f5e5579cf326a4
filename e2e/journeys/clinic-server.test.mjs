import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { after, before, describe } from "node:test";
import { promisify } from "node:util";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { button, changedMeanwhile, conflictDialog, formClosed, openEditor, typePhone } from "../support/patient-editor.mjs";
import { screenshotAfterFrame } from "../support/screenshot.mjs";
import { signIn } from "../support/sign-in.mjs";

const run = promisify(execFile);
// The throwaway cluster that e2e/run starts beside the journeys.
const cluster = process.env.VELMORA_TEST_DATABASE_URL;

// Two seats, each with its own data folder, on one practice on the clinic server.
let front;
let practitioner;
const current = () => practitioner;

// Signing in lands on the list. The seats share one keyring, where each start clears the sign-in
// of the one before, so neither page is loaded again: each keeps the sign-in it holds.
async function listShown(app, who) {
  await app.driver.wait(until.elementLocated(By.css(".patient-list__count")), 15000, `the list at ${who}`);
}

const listed = (app, name) =>
  app.driver.executeScript(
    `return [...document.querySelectorAll(".patient-card__name")].some((n) => n.textContent === arguments[0])`,
    name,
  );

describe("two seats on a clinic server", { skip: (!cloudBuilt && "the stand-in cloud is not built") || (!cluster && "no PostgreSQL cluster") }, () => {
  before(async () => {
    const database = `journey_${process.pid}`;
    await run("psql", [cluster, "-qc", `CREATE DATABASE ${database}`]);
    const url = new URL(cluster);
    url.pathname = `/${database}`;
    const env = { VELMORA_DATABASE_URL: url.href };
    front = await startApp({ env });
    await signIn(front);
    practitioner = await startApp({ env });
    await signIn(practitioner);
    // Side by side, as two desks: neither window hides the other.
    await front.driver.manage().window().setRect({ x: 0, y: 0, width: 700, height: 880 });
    await practitioner.driver.manage().window().setRect({ x: 700, y: 0, width: 700, height: 880 });
  });
  after(async () => {
    await front?.close();
    await practitioner?.close();
  });

  journey("a patient added at one seat shows in the other's open list", current, async () => {
    await listShown(practitioner, "the practitioner's seat");
    await listShown(front, "the front desk");
    const answer = await front.bridge("create_patient", { data: { name: "Zhang Min", first_name: "Min", last_name: "Zhang" } });
    assert.ok(answer.ok, answer.error);
    const saved = Date.now();
    await practitioner.driver.wait(() => listed(practitioner, "Zhang Min"), 15000, "Zhang Min at the other seat");
    const shown = Date.now() - saved;
    console.log(`a patient saved at one seat shown at the other after ${shown} ms`);
    assert.ok(shown <= 2000, `shown after ${shown} ms`);
  });

  journey("both edit the phone of one patient and the second sees the conflict", current, async () => {
    const answer = await front.bridge("create_patient", {
      data: { name: "Mei Chen", first_name: "Mei", last_name: "Chen", phone: "555-0300" },
    });
    assert.ok(answer.ok, answer.error);
    const { id } = JSON.parse(answer.ok);
    await openEditor(front, id);
    await openEditor(practitioner, id);
    await typePhone(front, "555-0301");
    await typePhone(practitioner, "555-0302");
    await (await button(front, "Save")).click();
    await formClosed(front);

    await changedMeanwhile(practitioner);
    await (await button(practitioner, "Save")).click();
    const text = await (await conflictDialog(practitioner)).getText();
    assert.match(text, /555-0301/);
    assert.match(text, /555-0302/);
    const stored = async () => JSON.parse((await front.bridge("get_patient", { id })).ok).phone;
    assert.equal(await stored(), "555-0301");
    await screenshotAfterFrame(practitioner.driver, "conflict-dialog-server-en");
    await (await button(practitioner, "Keep mine")).click();
    await formClosed(practitioner);
    assert.equal(await stored(), "555-0302");
  });
});
