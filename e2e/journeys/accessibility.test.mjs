// Every screen of the interface, in both languages, through axe-core in the real window: no
// serious or critical finding. The screens are read from the route table itself, so a new
// screen is checked without being added here.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { after, before, describe } from "node:test";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { assertAccessible } from "../support/axe.mjs";
import { seedClinicProfile } from "../support/clinic.mjs";
import { localDate } from "../support/page.mjs";
import { signIn } from "../support/sign-in.mjs";

let app;
const current = () => app;

const routeTable = await readFile(new URL("../../ui/shell/app-routes.tsx", import.meta.url), "utf8");
const screens = [...routeTable.matchAll(/(?:lazyScreen|consultation)\("([^"]+)"/g)].map((match) => match[1]);

/**
 * The address of a route about the seeded records: in place of its parameters, and in the query
 * that the patient page and the documents read (the others ignore it).
 */
function address(route, seeded) {
  const path = route.replace(":patientId", seeded.patient).replace(":visitId", seeded.visit);
  return `/${path}?id=${seeded.patient}&patientId=${seeded.patient}&visitId=${seeded.visit}`;
}

/** Waits until the screen has drawn and its data has come (no loading line left). */
async function settle() {
  await app.driver.wait(until.elementLocated(By.css(".layout__content > *")), 15000);
  await app.driver.wait(
    async () => (await app.driver.findElements(By.css(".page-loading"))).length === 0,
    15000,
    "the screen's data",
  );
  await app.driver.sleep(300);
}

describe("accessibility", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  const seeded = {};

  before(async () => {
    app = await startApp();
    await seedClinicProfile(app);
    const patient = await app.invoke("create_patient", { data: { name: "Mei Chen", gender: "female", dob: "1975-06-02" } });
    const visit = await app.invoke("create_visit", {
      data: { patient_id: patient.id, date: localDate(-1), time: "09:00", chief_complaint: "Tension headaches" },
    });
    await app.invoke("update_visit_billing", {
      visitId: visit.id,
      data: {
        icd10_codes: JSON.stringify([{ code: "G44.209", description: "Tension-type headache" }]),
        cpt_codes: JSON.stringify([{ code: "97810", description: "Acupuncture, initial 15 min", units: 1, fee: 80 }]),
      },
    });
    Object.assign(seeded, { patient: patient.id, visit: visit.id });
  });
  after(() => app?.close());

  journey("the sign-in screen", current, async () => {
    await app.driver.get("velmora://localhost/login");
    await app.driver.wait(until.elementLocated(By.css("[data-testid=login-form]")), 15000);
    await assertAccessible(app.driver, "/login");
  });

  journey("every screen in both languages", current, async () => {
    assert.ok(screens.length >= 15, `routes read: ${screens.join()}`);
    await signIn(app);
    const faults = [];
    for (const locale of ["en", "zh"]) {
      await app.driver.executeScript(`localStorage.setItem("tcm_locale", arguments[0])`, locale);
      for (const route of screens) {
        const where = `${address(route, seeded)} (${locale})`;
        await app.driver.get(`velmora://localhost${address(route, seeded)}`);
        await settle();
        await assertAccessible(app.driver, where).catch((error) => faults.push(error.message));
      }
    }
    assert.deepEqual(faults, []);
  }, { timeout: 240_000 });
});
