import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { copyFile, mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { promisify } from "node:util";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { expectRestoredPatientWithFiles, seedPatientWithFiles } from "../support/clinic.mjs";
import { showElement, typeInto } from "../support/page.mjs";
import { followLink, freshAccount, signIn } from "../support/sign-in.mjs";

const run = promisify(execFile);
const artifacts = new URL("../artifacts/", import.meta.url).pathname;
let app;
let shelf; // outlives the first app's folder, for the second journey's fresh one
const current = () => app;

const find = (css) => app.driver.wait(until.elementLocated(By.css(css)), 15000);

async function screenshot(name) {
  await mkdir(artifacts, { recursive: true });
  await run("import", ["-window", "root", join(artifacts, `${name}.png`)], { timeout: 10000 });
}

const show = (css) => showElement(app.driver, css);
const type = (name, text) => typeInto(app.driver, name, text);

const passphrase = "青山 correct horse";
const patientNames = async () => (await app.invoke("list_patients")).map((p) => p.name).sort();

describe("practice archive", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  before(async () => {
    app = await startApp();
    shelf = await mkdtemp(join(tmpdir(), "velmora-archive-"));
  });
  after(async () => {
    await app?.close();
    await rm(shelf, { recursive: true, force: true });
  });

  journey("settings → an encrypted archive written, then restored over a changed practice", current, async () => {
    await signIn(app);
    const kept = await seedPatientWithFiles(app, "张伟");
    const archive = join(app.dataDir, "..", "practice.velmora");

    await followLink(app.driver, ".top-bar a[href='/settings']", "/settings");
    await type("archivePath", archive);
    await type("archivePassphrase", passphrase);
    await type("archivePassphraseAgain", passphrase);
    await show(".archive");
    await screenshot("settings-archive-en");
    await (await app.driver.findElement(By.xpath("//button[text()='Write archive']"))).click();
    const done = await find("[data-testid=archive-done]");
    assert.match(await done.getText(), /Archive written and verified/);
    assert.ok(existsSync(archive));
    await show(".archive");
    await screenshot("settings-archive-written-en");

    await (await find("[name=archivePlain]")).click();
    await show(".archive");
    await screenshot("settings-archive-unencrypted-en");
    await (await find("[name=archivePlain]")).click();

    // The practice changes after the archive was written; the restore brings it back.
    await app.invoke("delete_claim_file", { patientId: kept.id, filename: "理赔单.txt" });
    await app.invoke("create_patient", { data: { name: "Added Later" } });
    assert.deepEqual(await patientNames(), ["Added Later", "张伟"]);

    await app.driver.findElement(By.css(".top-bar [title='简体中文']")).click();
    await app.driver.wait(until.elementLocated(By.xpath("//*[text()='诊所档案']")), 15000);
    await show(".archive");
    await screenshot("settings-archive-zh");
    await (await app.driver.findElement(By.xpath("//button[text()='从档案恢复…']"))).click();
    const question = await find("[role=alertdialog]");
    assert.match(await question.getText(), /practice\.velmora/);
    await screenshot("settings-archive-confirm-zh");
    await (await question.findElement(By.css(".btn--danger"))).click();

    assert.equal((await expectRestoredPatientWithFiles(app, "张伟")).id, kept.id);
    await followLink(app.driver, ".top-bar a[href='/patients']", "/patients");
    await app.driver.wait(until.elementLocated(By.css("main [href*='/patients/']")), 15000);
    await screenshot("patients-after-archive-restore-zh");
    await copyFile(archive, join(shelf, "practice.velmora"));
  });

  journey("a new computer restores the practice from the first-run welcome", current, async () => {
    await app.close();
    app = await startApp({ firstRunLead: true });
    await signIn(app, freshAccount(), "/settings");
    const choice = await app.driver.wait(
      until.elementLocated(By.xpath("//button[text()='Moving from another computer? Restore a practice from an archive']")),
      15000,
    );
    await screenshot("first-run-archive-choice-en");
    await app.driver.findElement(By.css(".top-bar [title='简体中文']")).click();
    await app.driver.wait(until.elementLocated(By.xpath("//button[text()='从其他电脑迁移？从档案恢复诊所']")), 15000);
    await screenshot("first-run-archive-choice-zh");
    await app.driver.findElement(By.css(".top-bar [title='English']")).click();
    await app.driver.wait(until.elementTextIs(choice, "Moving from another computer? Restore a practice from an archive"), 15000);
    await choice.click();
    assert.equal(await app.driver.executeScript("return document.activeElement.name"), "archivePath");
    await type("archivePath", join(shelf, "practice.velmora"));
    await type("archivePassphrase", passphrase);
    await (await app.driver.findElement(By.xpath("//button[text()='Restore from archive…']"))).click();
    await (await (await find("[role=alertdialog]")).findElement(By.css(".btn--danger"))).click();

    await expectRestoredPatientWithFiles(app, "张伟");
    await followLink(app.driver, ".top-bar a[href='/patients']", "/patients");
    await app.driver.wait(until.elementLocated(By.css("main [href*='/patients/']")), 15000);
    await app.driver.findElement(By.css(".top-bar [title='简体中文']")).click();
    await app.driver.wait(until.elementLocated(By.xpath("//*[text()='患者']")), 15000);
    await screenshot("patients-after-first-run-restore-zh");
  });
});
