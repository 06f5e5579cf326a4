import assert from "node:assert/strict";
import { mkdtemp, readFile, readdir, rename, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { expectRestoredPatientWithFiles, seedPatientWithFiles } from "../support/clinic.mjs";
import { lookups, navigateInPage, press, setLanguage, showElement, typeInto } from "../support/page.mjs";
import { screenshot } from "../support/screenshot.mjs";
import { followLink, freshAccount, signIn } from "../support/sign-in.mjs";

let app;
let drive; // the "USB drive": a folder apart from every data folder
const current = () => app;
const { find, byText, waitForText } = lookups(current);

const show = (css) => showElement(app.driver, css);
const type = (name, text) => typeInto(app.driver, name, text);

/** The off-site card in English, then in Chinese once `zhText` shows, then back in English. */
async function shootCard(name, zhText) {
  await show(".offsite");
  await screenshot(`${name}-en`);
  await setLanguage(app.driver, "简体中文");
  await waitForText(zhText, ".offsite");
  await show(".offsite");
  await screenshot(`${name}-zh`);
  await setLanguage(app.driver, "English");
}

/** A button of the off-site card (the settings screen has other "Save" buttons). */
const cardButton = (text) =>
  app.driver.wait(
    until.elementLocated(By.xpath(`//section[contains(@class,'offsite')]//button[normalize-space()='${text}']`)),
    15000,
  );

const passphrase = "远山 off-site horse";
const copiesOn = async (folder) => (await readdir(folder)).filter((name) => /^velmora-offsite-.*\.velmora$/.test(name));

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
    await seedPatientWithFiles(app, "李明");

    await followLink(app.driver, ".top-bar a[href='/settings']", "/settings");
    await waitForText("No off-site copies are set up on this computer.", ".offsite");
    await shootCard("settings-offsite-empty", "这台电脑尚未设置异地备份。");

    await type("offsiteFolder", drive);
    await type("offsitePassphrase", passphrase);
    await type("offsitePassphraseAgain", passphrase);
    await press(app.driver, await cardButton("Save"));
    await waitForText("Off-site copy settings saved", ".offsite");
    await waitForText("None yet", ".offsite");
    await shootCard("settings-offsite-set", "尚无");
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
    await shootCard("settings-offsite-copied", "已校验");

    // The drive is unplugged: Copy now fails and says why, and the home screen warns.
    const unplugged = `${drive}-away`;
    await rename(drive, unplugged);
    try {
      await press(app.driver, await cardButton("Copy now"));
      const failure = await find("[data-testid=offsite-failure]");
      assert.match(await failure.getText(), /is missing \(is the drive connected\?\)/);
      await waitForText("· failed", ".offsite");
      await shootCard("settings-offsite-failed", "失败");
      await setLanguage(app.driver, "简体中文");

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

    await expectRestoredPatientWithFiles(app, "李明");
    await followLink(app.driver, ".top-bar a[href='/patients']", "/patients");
    await find("main [href*='/patients/']");
    await waitForText("李明", "main");
  });
});
