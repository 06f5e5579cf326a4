import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { promisify } from "node:util";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { noisePng } from "../png.mjs";
import { signIn, waitForPath } from "../support/sign-in.mjs";

const run = promisify(execFile);
const artifacts = new URL("../artifacts/", import.meta.url).pathname;
let app;
let files;
const current = () => app;

const find = (css) => app.driver.wait(until.elementLocated(By.css(css)), 15000);
const findAll = (css) => app.driver.findElements(By.css(css));
const textOf = async (css) => (await find(css)).getText();
const button = (text) => app.driver.wait(until.elementLocated(By.xpath(`//button[normalize-space()='${text}']`)), 15000);

// Local calendar dates, as the interface counts them.
const localDate = (days = 0) => {
  const d = new Date();
  d.setDate(d.getDate() + days);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

// The X display rather than WebDriver's screenshot, which does not return while WebKit draws
// without compositing, as it does under Xvfb.
async function screenshot(name) {
  await mkdir(artifacts, { recursive: true });
  await run("import", ["-window", "root", join(artifacts, `${name}.png`)], { timeout: 10000 });
}

// Brings the card pictures into the form's view, for a screenshot of that part.
async function showCards() {
  await app.driver.executeScript(`document.querySelector(".card-picker").scrollIntoView({ block: "center" })`);
  // The display is captured from outside the page, so give it a frame to draw the scroll.
  await app.driver.sleep(300);
}

async function type(name, value) {
  const field = await find(`[name="${name}"]`);
  await field.clear();
  await field.sendKeys(value);
}

async function choose(name, value) {
  await app.driver.executeScript(
    `const select = document.querySelector(arguments[0]);
     select.value = arguments[1];
     select.dispatchEvent(new Event("change", { bubbles: true }));`,
    `select[name="${name}"]`,
    value,
  );
}

const optionTexts = (name) =>
  app.driver.executeScript(`return [...document.querySelector(arguments[0]).options].map((o) => o.text)`, `select[name="${name}"]`);
const valueOf = (name) => app.driver.executeScript(`return document.querySelector(arguments[0]).value`, `[name="${name}"]`);

// Each loaded thumbnail of the form: its address and whether the picture decoded.
const thumbnails = () =>
  app.driver.executeScript(
    `return [...document.querySelectorAll(".card-picker__thumb")].map((img) => ({
       side: img.closest(".card-picker").dataset.side, src: img.src, shown: img.complete && img.naturalWidth > 0 }))`,
  );

async function openList() {
  await app.driver.get("velmora://localhost/patients");
  // Asked in one script, as the page may still be replacing the nodes it is asked about.
  await app.driver.wait(
    () =>
      app.driver
        .executeScript(`return !!document.querySelector(".patient-list__count") && !document.querySelector(".patient-list .muted")`)
        .catch(() => false),
    15000,
    "patient list loaded",
  );
}

const cardOf = (name) =>
  app.driver.wait(
    until.elementLocated(
      By.xpath(`//a[contains(@class,'patient-card')][.//span[@class='patient-card__name'][normalize-space()='${name}']]`),
    ),
    15000,
  );
const listedNames = async () => Promise.all((await findAll(".patient-card__name")).map((n) => n.getText()));

async function search(text) {
  const field = await find(".patient-list__search");
  await field.clear();
  if (text) await field.sendKeys(text);
}

async function createPatient(data) {
  return app.invoke("create_patient", { data });
}

describe("patients", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  let lan;

  before(async () => {
    files = await mkdtemp(join(tmpdir(), "velmora-cards-"));
    await writeFile(join(files, "front.png"), noisePng(320, 200));
    await writeFile(join(files, "back.PNG"), noisePng(300, 190));
    await writeFile(join(files, "notes.png"), "these are words, not a picture\n");
    // Just over the 20 MB a card picture may have.
    await writeFile(join(files, "huge.png"), Buffer.concat([noisePng(4, 4), Buffer.alloc(20 * 1024 * 1024)]));
    app = await startApp();
    await signIn(app);
  });
  after(async () => {
    await app?.close();
    await rm(files, { recursive: true, force: true });
  });

  journey("a patient created with both card pictures opens on its detail", current, async () => {
    await openList();
    await (await button("+ New Patient")).click();
    await find("form.patient-form");
    await type("first_name", "Lan");
    await type("last_name", "Wei");
    await type("dob", "1980-05-12");
    await choose("gender", "female");
    await type("allergies", "penicillin");
    await type("city", "Boston");
    await app.driver.wait(async () => (await optionTexts("insurance_id")).length > 1, 15000, "insurers listed");
    await choose("insurance_id", "aetna");
    await app.driver.wait(async () => (await optionTexts("insurance_plan_id")).length > 1, 15000, "plans listed");
    await choose("insurance_plan_id", "aetna-choice-pos-ii");
    await (await find('input[name="card_front"]')).sendKeys(join(files, "front.png"));
    await (await find('input[name="card_back"]')).sendKeys(join(files, "back.PNG"));
    await app.driver.wait(async () => (await thumbnails()).filter((t) => t.shown).length === 2, 15000, "both previews");
    await showCards();
    await screenshot("patient-form-create-en");
    await (await button("Save")).click();

    await waitForPath(app.driver, "/patients/detail");
    const id = new URL(await app.driver.getCurrentUrl()).searchParams.get("id");
    assert.equal(await textOf("[data-testid=patient-name]"), "Lan Wei");
    lan = await app.invoke("get_patient", { id });
    assert.equal(lan.insurance_card_front, `${id}_front.png`);
    assert.equal(lan.insurance_card_back, `${id}_back.PNG`);
    assert.equal(lan.address, '{"street":"","city":"Boston","state":"","zip":""}');
    assert.equal(lan.insurance_plan_id, "aetna-choice-pos-ii");
    // Stored byte for byte as picked.
    for (const [name, picked] of [
      [lan.insurance_card_front, "front.png"],
      [lan.insurance_card_back, "back.PNG"],
    ]) {
      assert.ok((await readFile(join(app.dataDir, "cards", name))).equals(await readFile(join(files, picked))), name);
    }
  });

  journey("the list shows the age and a next-session chip once a session is added", current, async () => {
    const visit = await app.invoke("create_visit", { data: { patient_id: lan.id, date: localDate() } });
    const plan = await app.invoke("create_treatment_plan", {
      data: {
        patient_id: lan.id,
        created_visit_id: visit.id,
        started_on: "2020-01-06",
        weeks: 1,
        acupuncture_cadence: 1,
        herb_cadence_days: 7,
      },
    });
    await app.invoke("add_plan_session", {
      planId: plan.id,
      patientId: lan.id,
      kind: "acupuncture",
      scheduledDate: localDate(5),
      scheduledTime: "10:00",
    });

    await openList();
    const card = await cardOf("Lan Wei");
    assert.match(await (await card.findElement(By.css(".patient-card__facts"))).getText(), /^Female · 4\dy · 1980-05-12$/);
    assert.equal(await (await card.findElement(By.css("[data-testid=next-session]"))).getText(), "Acu · in 5d");
    assert.equal(await (await card.findElement(By.css(".patient-card__date"))).getText(), localDate(5));
    assert.equal(await (await card.findElement(By.css(".chip--success"))).getText(), "In treatment");
    assert.equal(await (await card.findElement(By.css(".patient-card__allergy"))).getText(), "Allergy: penicillin");
    assert.equal(await card.getAttribute("href"), `velmora://localhost/patients/detail?id=${lan.id}`);
  });

  journey("editing shows the stored cards through asset:// and reloads the plans for another insurer", current, async () => {
    await app.driver.get(`velmora://localhost/patients/detail?id=${lan.id}`);
    await (await button("Edit")).click();
    await find("form.patient-form");
    assert.equal(await textOf(".patient-form__head h2"), "Edit Patient");
    await app.driver.wait(async () => (await thumbnails()).filter((t) => t.shown).length === 2, 15000, "stored cards shown");
    for (const thumb of await thumbnails()) {
      const path = join(app.dataDir, "cards", thumb.side === "front" ? lan.insurance_card_front : lan.insurance_card_back);
      assert.equal(thumb.src, `asset://localhost/${encodeURIComponent(path)}`);
    }
    assert.equal(await valueOf("first_name"), "Lan");
    assert.equal(await valueOf("city"), "Boston");
    await app.driver.wait(async () => (await optionTexts("insurance_plan_id")).length > 1, 15000, "plans listed");
    assert.deepEqual(await optionTexts("insurance_plan_id"), ["—", "Choice POS II (POS)", "Open Access HMO (HMO)"]);
    assert.equal(await valueOf("insurance_plan_id"), "aetna-choice-pos-ii");
    await showCards();
    await screenshot("patient-form-edit-en");

    await choose("insurance_id", "cigna");
    assert.equal(await valueOf("insurance_plan_id"), "");
    await app.driver.wait(
      async () => (await optionTexts("insurance_plan_id")).includes("LocalPlus (EPO)"),
      15000,
      "Cigna's plans listed",
    );
    assert.deepEqual(await optionTexts("insurance_plan_id"), ["—", "Open Access Plus (PPO)", "LocalPlus (EPO)"]);
    await choose("insurance_plan_id", "cigna-localplus");
    await (await button("Save")).click();
    await app.driver.wait(async () => (await findAll("form.patient-form")).length === 0, 15000, "form closed");
    const saved = await app.invoke("get_patient", { id: lan.id });
    assert.equal(saved.insurance_id, "cigna");
    assert.equal(saved.insurance_plan_id, "cigna-localplus");
    assert.equal(saved.insurance_card_front, lan.insurance_card_front);
  });

  journey("a file that is not a picture, or one over 20 MB, is refused before anything is sent", current, async () => {
    await openList();
    await (await button("+ New Patient")).click();
    await find("form.patient-form");
    await app.driver.executeScript(`
      window.__sent = [];
      const ipc = window.webkit.messageHandlers.ipc;
      const post = ipc.postMessage.bind(ipc);
      ipc.postMessage = (message) => { window.__sent.push(JSON.parse(message).cmd); return post(message); };`);
    await (await find('input[name="card_front"]')).sendKeys(join(files, "notes.png"));
    assert.equal(
      await textOf(".patient-form .error-box"),
      '"notes.png" is not a picture and was not added. Choose a JPEG, PNG or other image file.',
    );
    await (await find('input[name="card_back"]')).sendKeys(join(files, "huge.png"));
    await app.driver.wait(async () => (await textOf(".patient-form .error-box")).includes("huge.png"), 15000);
    assert.equal(
      await textOf(".patient-form .error-box"),
      '"huge.png" is larger than 20 MB and was not added. Choose a smaller picture.',
    );
    assert.deepEqual(await thumbnails(), []);
    assert.deepEqual(await app.driver.executeScript("return window.__sent"), []);
    await (await button("Cancel")).click();
  });

  journey("the search matches names case-sensitively", current, async () => {
    await createPatient({ name: "Li Wei", first_name: "Li", last_name: "Wei", gender: "male" });
    await openList();
    await search("li");
    await find(".patient-list .card");
    assert.ok(!(await listedNames()).includes("Li Wei"));
    await search("Li");
    await app.driver.wait(async () => (await listedNames()).includes("Li Wei"), 15000, "Li Wei listed");
    assert.equal(await textOf(".patient-list__count"), "2 patients");
  });

  journey("a dozen patients in the list and the open form, in both languages", current, async () => {
    const seeded = [
      ["Zhang", "Min", "female", "1975-03-02", "Yin deficiency", null],
      ["Chen", "Jun", "male", "1990-11-20", "Damp-heat", "shellfish"],
      ["Wang", "Fang", "female", "1968-07-14", null, null],
      ["Garcia", "Maria", "female", "1985-01-30", "Qi stagnation", "latex"],
      ["Smith", "John", "male", "1958-09-09", "Yang deficiency", null],
      ["Liu", "Yang", "male", "2001-04-18", null, null],
      ["Nguyen", "Thi", "female", "1979-12-25", "Blood deficiency", "aspirin"],
      ["Brown", "Emily", "female", "not recorded", null, null],
      ["Zhao", "Lei", null, null, "Phlegm-damp", null],
    ];
    for (const [last, first, gender, dob, constitution, allergies] of seeded) {
      const data = { name: `${first} ${last}`, first_name: first, last_name: last, gender, dob, constitution, allergies };
      const created = await createPatient(Object.fromEntries(Object.entries(data).filter(([, v]) => v !== null)));
      if (last === "Zhang" || last === "Chen") {
        const visit = await app.invoke("create_visit", { data: { patient_id: created.id, date: localDate() } });
        await app.invoke("create_treatment_plan", {
          data: {
            patient_id: created.id,
            created_visit_id: visit.id,
            started_on: localDate(last === "Zhang" ? 1 : 9),
            weeks: 2,
            acupuncture_cadence: 2,
            herb_cadence_days: 7,
            formula_json: "{}",
          },
        });
      }
    }
    await createPatient({ name: "王小明", first_name: "小明", last_name: "王", gender: "male", dob: "1995-06-01", constitution: "气虚质" });
    await openList();
    assert.equal(await textOf(".patient-list__count"), "12 patients");
    await screenshot("patient-list-en");
    await (await button("Upcoming")).click();
    await app.driver.wait(async () => (await listedNames()).length === 3, 15000, "three upcoming");
    await screenshot("patient-list-upcoming-en");
    await (await button("All")).click();
    await (await button("+ New Patient")).click();
    await find("form.patient-form");
    await screenshot("patient-form-open-en");
    await (await button("Cancel")).click();

    await (await find("[title='简体中文']")).click();
    await app.driver.wait(async () => (await textOf(".patient-list__count")).includes("12"), 15000);
    assert.notEqual(await textOf(".patient-list__count"), "12 patients");
    await screenshot("patient-list-zh");
    await (await find(".patient-list__head .btn--seal")).click();
    await find("form.patient-form");
    await screenshot("patient-form-open-zh");
    await showCards();
    await screenshot("patient-form-cards-zh");
    await (await find(".patient-form__actions .btn:not(.btn--seal)")).click();
    await (await find("[title='English']")).click();
  });

  journey("a patient added from the command line beside the window shows in the open list and the sidebar", current, async () => {
    await openList();
    const before = parseInt(await textOf(".patient-list__count"), 10);
    await app.invoke("create_patient", { data: { name: "Wang Fang", first_name: "Fang", last_name: "Wang" } });
    const written = Date.now();
    // Heard within a second and read at once; the wait allows for a loaded machine.
    await cardOf("Wang Fang");
    const shown = Date.now() - written;
    await app.driver.wait(
      () => app.driver.executeScript(`return [...document.querySelectorAll(".sidebar__item")].some((item) => item.textContent.includes("Wang Fang"))`),
      15000,
      "Wang Fang in the sidebar",
    );
    assert.equal(await textOf(".patient-list__count"), `${before + 1} patients`);
    console.log(`a command line's patient shown in the open list after ${shown} ms`);

    // Its page open for editing: a change made meanwhile is announced, what is typed stays.
    const { id } = (await app.invoke("list_patient_summaries")).find((p) => p.name === "Wang Fang");
    for (const [language, edit] of [
      ["en", "Edit"],
      ["zh", "编辑"],
    ]) {
      if (language === "zh") await (await find("[title='简体中文']")).click();
      await app.driver.get(`velmora://localhost/patients/detail?id=${id}`);
      await (await button(edit)).click();
      await type("phone", "555-0100");
      await app.invoke("update_patient", { id, data: { name: "Wang Fang", first_name: "Fang", last_name: "Wang", phone: `555-02${language === "en" ? 1 : 2}0` } });
      await find(".patient-form .warning-box");
      assert.equal(await valueOf("phone"), "555-0100");
      await screenshot(`patient-form-changed-meanwhile-${language}`);
      await (await find(".patient-form__actions .btn:not(.btn--seal)")).click();
    }
    await (await find("[title='English']")).click();
  });
});
