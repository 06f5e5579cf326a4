import assert from "node:assert/strict";
import { mkdtemp, readFile, readdir, rename, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { lookups, navigateInPage, press, setLanguage } from "../support/page.mjs";
import { screenshot } from "../support/screenshot.mjs";
import { followLink, freshAccount, signIn } from "../support/sign-in.mjs";

let app;
let drive; // the "USB drive": a folder apart from every data folder
const current = () => app;
const { find, byText, waitForText } = lookups(current);

/** Scrolls the element into view and waits for the next two frames, so a screenshot shows it. */
async function show(css) {
  await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     document.querySelector(arguments[0]).scrollIntoView({ block: "center" });
     requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
    css,
  );
}

async function type(name, text) {
  const field = await find(`[name="${name}"]`);
  await field.clear();
  await field.sendKeys(text);
}

/** A button of the off-site card (the settings screen has other "Save" buttons). */
const cardButton = (text) =>
  app.driver.wait(
    until.elementLocated(By.xpath(`//section[contains(@class,'offsite')]//button[normalize-space()='${text}']`)),
    15000,
  );

const passphrase = "远山 off-site horse";
const copiesOn = async (folder) => (await readdir(folder)).filter((name) => /^velmora-offsite-.*\.velmora$/.test(name));
const patientNames = async () => (await app.invoke("list_patients")).map((p) => p.name).sort();

async function status() {
  const answer = await app.bridge("get_offsite_status");
  assert.ok(answer.ok, answer.error);
  return JSON.parse(answer.ok);
}

describe("off-site copies", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  before(async () => {
    app = await startApp();
    drive = await mkdtemp(join(tmpdir(), "velmora-drive-"));
  });
  after(async () => {
    await app?.bridge("clear_offsite_settings").catch(() => {});
    await app?.close();
    await rm(drive, { recursive: true, force: true });
  });

  journey("settings → off-site copies set up; the next start writes a verified copy", current, async () => {
    await signIn(app);
    const patient = await app.invoke("create_patient", { data: { name: "李明" } });
    await app.invoke("save_claim_file", { patientId: patient.id, filename: "理赔单.txt", content: "837P" });
    const card = await app.invoke("save_insurance_card", {
      patientId: patient.id,
      side: "front",
      extension: "png",
      fileBytes: [137, 80, 78, 71, 13, 10, 26, 10],
    });
    await app.invoke("update_patient", { id: patient.id, data: { insurance_card_front: card } });

    await followLink(app.driver, ".top-bar a[href='/settings']", "/settings");
    await waitForText("No off-site copies are set up on this computer.", ".offsite");
    await show(".offsite");
    await screenshot("settings-offsite-empty-en");
    await setLanguage(app.driver, "简体中文");
    await waitForText("这台电脑尚未设置异地备份。", ".offsite");
    await show(".offsite");
    await screenshot("settings-offsite-empty-zh");
    await setLanguage(app.driver, "English");

    await type("offsiteFolder", drive);
    await type("offsitePassphrase", passphrase);
    await type("offsitePassphraseAgain", passphrase);
    await press(app.driver, await cardButton("Save"));
    await waitForText("Off-site copy settings saved", ".offsite");
    await waitForText("None yet", ".offsite");
    await show(".offsite");
    await screenshot("settings-offsite-set-en");
    await setLanguage(app.driver, "简体中文");
    await waitForText("尚无", ".offsite");
    await show(".offsite");
    await screenshot("settings-offsite-set-zh");
    await setLanguage(app.driver, "English");
    assert.deepEqual(await copiesOn(drive), [], "setting up writes no copy by itself");

    // The start after it finds no good copy and writes one in the background.
    await app.restart();
    await find(".top-bar");
    await app.driver.wait(async () => (await status()).last_good !== null, 30000, "the copy after the start");
    const [copy] = await copiesOn(drive);
    assert.ok(copy, "a copy under its final name");
    assert.deepEqual((await readdir(drive)).sort(), [copy], "nothing else is left in the folder");
    const inspected = await app.invoke("inspect_practice_archive", { path: join(drive, copy), passphrase });
    assert.equal(inspected.encrypted, true);
    await assert.rejects(
      app.invoke("inspect_practice_archive", { path: join(drive, copy), passphrase: "not it" }),
      /Wrong passphrase or damaged archive/,
    );

    await followLink(app.driver, ".top-bar a[href='/settings']", "/settings");
    const last = await find("[data-testid=offsite-last]");
    await app.driver.wait(until.elementTextMatches(last, /Last off-site copy[\s\S]*· verified/), 15000);
    await show(".offsite");
    await screenshot("settings-offsite-copied-en");
    await setLanguage(app.driver, "简体中文");
    await waitForText("最近一次异地备份", ".offsite");
    await show(".offsite");
    await screenshot("settings-offsite-copied-zh");
    await setLanguage(app.driver, "English");

    // The drive is unplugged: Copy now fails and says why, and the home screen warns.
    const unplugged = `${drive}-away`;
    await rename(drive, unplugged);
    try {
      await press(app.driver, await cardButton("Copy now"));
      const failure = await find("[data-testid=offsite-failure]");
      assert.match(await failure.getText(), /is missing \(is the drive connected\?\)/);
      await waitForText("· failed", ".offsite");
      await show(".offsite");
      await screenshot("settings-offsite-failed-en");
      await setLanguage(app.driver, "简体中文");
      await waitForText("失败", ".offsite");
      await show(".offsite");
      await screenshot("settings-offsite-failed-zh");

      await navigateInPage(app.driver, "/home");
      const warning = await find("[data-testid=offsite-warning]");
      assert.match(await warning.getText(), /异地备份文件夹 .* 不存在/);
      await screenshot("home-offsite-warning-zh");
      await setLanguage(app.driver, "English");
      await app.driver.wait(until.elementTextMatches(warning, /The off-site copy folder .* is not there/), 15000);
      await screenshot("home-offsite-warning-en");
    } finally {
      await rename(unplugged, drive);
    }
    assert.deepEqual(await copiesOn(drive), [copy], "the failed copy left nothing behind");

    // Ten days on without a good copy (the history as this computer keeps it, moved back).
    const history = join(app.configDir, "com.velmora.desktop", "offsite-copy-history.json");
    const kept = JSON.parse(await readFile(history, "utf8"));
    kept.lastGood.at = new Date(Date.now() - 10 * 86_400_000).toISOString().replace("Z", "+00:00");
    await writeFile(history, JSON.stringify(kept));
    await navigateInPage(app.driver, "/home");
    const stale = await find("[data-testid=offsite-warning]");
    await app.driver.wait(until.elementTextMatches(stale, /The last good off-site copy was made on .*, more than 7 days ago/), 15000);
    await screenshot("home-offsite-stale-en");
    await setLanguage(app.driver, "简体中文");
    await app.driver.wait(until.elementTextMatches(stale, /已超过 7 天/), 15000);
    await screenshot("home-offsite-stale-zh");
    await setLanguage(app.driver, "English");
  });

  journey("a new computer restores that off-site copy from the first-run welcome", current, async () => {
    const [copy] = await copiesOn(drive);
    assert.ok(copy, "the journey above left a copy");
    await app.bridge("clear_offsite_settings");
    await app.close();
    app = await startApp({ firstRunLead: true });
    await signIn(app, freshAccount(), "/settings");
    await press(
      app.driver,
      await byText("button", "Moving from another computer? Restore a practice from an archive"),
    );
    await type("archivePath", join(drive, copy));
    await type("archivePassphrase", passphrase);
    await press(app.driver, await byText("button", "Restore from archive…"));
    await (await (await find("[role=alertdialog]")).findElement(By.css(".btn--danger"))).click();

    await app.driver.wait(async () => (await patientNames()).join() === "李明", 20000, "the restored patients");
    const [patient] = await app.invoke("list_patients");
    assert.deepEqual(
      (await app.invoke("list_claim_files", { patientId: patient.id })).map((c) => c.filename),
      ["理赔单.txt"],
    );
    assert.ok(await app.invoke("get_insurance_card_path", { patientId: patient.id, side: "front" }));
    await followLink(app.driver, ".top-bar a[href='/patients']", "/patients");
    await find("main [href*='/patients/']");
    await waitForText("李明", "main");
  });
});
