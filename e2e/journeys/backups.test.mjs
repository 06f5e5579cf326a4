import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, rename, rm } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { promisify } from "node:util";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { followLink, signIn } from "../support/sign-in.mjs";

const run = promisify(execFile);
const artifacts = new URL("../artifacts/", import.meta.url).pathname;
let app;
const current = () => app;

const find = (css) => app.driver.wait(until.elementLocated(By.css(css)), 15000);
const textOf = async (element) => app.driver.executeScript("return arguments[0].textContent", element);

async function screenshot(name) {
  await mkdir(artifacts, { recursive: true });
  await run("import", ["-window", "root", join(artifacts, `${name}.png`)], { timeout: 10000 });
}

/** YYYY-MM-DD of the UTC day `offset` days from today, as the host names its copies. */
const utcDay = (offset) => new Date(Date.now() + offset * 86_400_000).toISOString().slice(0, 10);

/** Scrolls the backups card into view and waits for the next two frames, so a screenshot shows it. */
async function showBackups() {
  await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     document.querySelector(".backups").scrollIntoView();
     requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
  );
}

const patientNames = async () => (await app.invoke("list_patients")).map((p) => p.name).sort();

const dailyFolder = () => join(app.dataDir, "backups", "daily");
const todaysCopy = () => join(dailyFolder(), `tcm_patients_${utcDay(0)}.db.zst`);

/** Waits for the window's background copy to be put in place. */
async function waitForCopy(path) {
  await app.driver.wait(() => existsSync(path), 30000, `the copy ${path}`);
}

/**
 * Makes the database some 100 MB with SQL in the app's own schema while no app has it open, as a
 * practice of some years holds: its copy then takes seconds, not milliseconds.
 */
async function growDatabase() {
  const script = `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
note = "脉弦细，舌淡红苔薄白。" * 300
db.executemany(
    "INSERT INTO patients (id, name, notes, created_at) VALUES (?, ?, ?, '2020-01-01T00:00:00+00:00')",
    ((f"grown-{i}", f"Grown {i}", note) for i in range(10000)))
db.commit()
`;
  await run("python3", ["-c", script, join(app.dataDir, "tcm_patients.db")], { timeout: 60000 });
}

describe("backups", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.close();
  });

  journey("settings → backups → restoring yesterday's copy brings back that day's patients", current, async () => {
    await signIn(app);
    await app.invoke("create_patient", { data: { name: "Older Patient" } });
    // Yesterday's copy: the copy the next start takes, of the older patient, dated a day back.
    await waitForCopy(todaysCopy());
    await rm(dailyFolder(), { recursive: true });
    await app.restart();
    await waitForCopy(todaysCopy());
    await rename(todaysCopy(), join(dailyFolder(), `tcm_patients_${utcDay(-1)}.db.zst`));
    await app.invoke("create_patient", { data: { name: "Added Today" } });
    assert.deepEqual(await patientNames(), ["Added Today", "Older Patient"]);

    await followLink(app.driver, ".top-bar a[href='/settings']", "/settings");
    await find("[data-testid=backup-row]");
    const rows = await app.driver.findElements(By.css("[data-testid=backup-row]"));
    const cells = await Promise.all(
      rows.map(async (row) => Promise.all((await row.findElements(By.css("td"))).slice(0, 2).map(textOf))),
    );
    // Newest first (a weekly copy of today comes first on a Monday); the command line took no
    // copy of today as the last patient was added.
    const daily = cells.map((row) => row.join(" ")).filter((text) => text.endsWith(" Daily"));
    assert.deepEqual(daily, [`${utcDay(-1)} Daily`]);
    const yesterday = cells.findIndex(([date, kind]) => date === utcDay(-1) && kind === "Daily");
    await showBackups();
    await screenshot("settings-backups-en");

    await (await rows[yesterday].findElement(By.css("button"))).click();
    const question = await find("[role=alertdialog]");
    assert.match(await textOf(question), new RegExp(`Restore the copy of ${utcDay(-1)} \\(Daily\\)\\?`));
    await screenshot("settings-backups-confirm-en");
    await (await question.findElement(By.css(".btn--danger"))).click();

    // The interface starts again on the restored records.
    await app.driver.wait(async () => (await patientNames()).join() === "Older Patient", 15000);
    await followLink(app.driver, ".top-bar a[href='/patients']", "/patients");
    await app.driver.wait(until.elementLocated(By.xpath("//*[contains(text(), 'Older Patient')]")), 15000);
    assert.equal((await app.driver.findElements(By.xpath("//*[contains(text(), 'Added Today')]"))).length, 0);

    // The records as they were before the restore are kept, and listed as such.
    await followLink(app.driver, ".top-bar a[href='/settings']", "/settings");
    await find("[data-testid=backup-row]");
    await app.driver.findElement(By.css(".top-bar [title='简体中文']")).click();
    await app.driver.wait(async () => {
      const kinds = await app.driver.findElements(By.css("[data-testid=backup-row] td:nth-child(2)"));
      return (await Promise.all(kinds.map(textOf))).includes("恢复前");
    }, 15000);
    await showBackups();
    await screenshot("settings-backups-zh");
    const kept = (await app.invoke("list_backups")).find((b) => b.kind === "safety");
    assert.ok(kept, "a copy of the records before the restore");
    await app.driver.findElement(By.css(".top-bar [title='English']")).click();
  });

  journey("a start whose day's copy is due shows its first screen and writes the copy behind it", current, async () => {
    await app.restart(async () => {
      await growDatabase();
      await rm(dailyFolder(), { recursive: true });
    });
    // The patient list, as the journey above left the app signed in.
    await find("[data-testid=login-form], .top-bar");
    assert.equal(existsSync(todaysCopy()), false, "the copy was written before the first screen was drawn");
    await waitForCopy(todaysCopy());
    const copy = (await app.invoke("list_backups")).find((b) => b.kind === "daily" && b.date === utcDay(0));
    assert.ok(copy.size_bytes < 10_000_000, `the copy of a 100 MB database takes ${copy.size_bytes} bytes`);
  });
});
