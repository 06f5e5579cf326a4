// The Settings card that moves a seat onto the clinic server, and the window while that server is
// away. Needs a PostgreSQL cluster: ./scripts/test runs the journeys inside tests/host/with-postgres.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdtemp, readFile, rm, stat, symlink } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { promisify } from "node:util";

import { appBinary, cloudBuilt, journey, startApp, windowBinary } from "../harness.mjs";
import { enter, lookups, navigateInPage, press, setLanguage, showElement } from "../support/page.mjs";
import { artifacts, screenshotAfterFrame } from "../support/screenshot.mjs";
import { signIn } from "../support/sign-in.mjs";

const run = promisify(execFile);
const socket = process.env.VELMORA_TEST_SOCKET;
const port = process.env.VELMORA_TEST_PORT;
const cluster = process.env.VELMORA_TEST_CLUSTER;
const languages = [
  ["en", "English"],
  ["zh", "简体中文"],
];
let app;
let config;
const current = () => app;
const { find, byText, pageText, waitForText } = lookups(current);

/** One value from the cluster, as its superuser on its socket. */
async function onServer(sql) {
  const { stdout } = await run("psql", ["-X", "-A", "-t", "-h", socket, "-p", port, "-U", "velmora", "-d", "postgres", "-c", sql]);
  return stdout.trim();
}

/** A screenshot of `css` in view in each language, English last. */
async function inBothLanguages(css, name) {
  for (const [locale, title] of [...languages.slice(1), languages[0]]) {
    await setLanguage(app.driver, title);
    await showElement(app.driver, css);
    await screenshotAfterFrame(app.driver, `${name}-${locale}`);
  }
}

/** A shown window of `child` titled as the app's, as xdotool's id and its size, once one is there
 * that `fits`. */
async function shownWindow(child, fits) {
  for (let tries = 0; tries < 200; tries++) {
    const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--pid", String(child.pid), "--name", "^Velmora / 维墨中医$"]).catch(() => ({ stdout: "" }));
    for (const id of stdout.split("\n").filter(Boolean)) {
      const { stdout: shape } = await run("xdotool", ["getwindowgeometry", "--shell", id]).catch(() => ({ stdout: "" }));
      const size = Object.fromEntries(shape.trim().split("\n").map((line) => line.split("=")));
      const window = { id, width: Number(size.WIDTH), height: Number(size.HEIGHT) };
      if (fits(window)) return window;
    }
    await new Promise((ok) => setTimeout(ok, 100));
  }
  throw new Error("the window did not show");
}

const isDialog = (window) => window.width < 1000;

/** Clicks a dialog's button row: the first button at the left, the last at the right. */
async function clickButtonRow(window, side) {
  const x = Math.round(window.width * (side === "left" ? 0.25 : 0.75));
  await run("xdotool", ["mousemove", "--window", window.id, String(x), String(window.height - 12), "click", "1"]);
}

async function type(name, value) {
  await enter(app.driver, await find(`[name="${name}"]`), value);
}

async function pressButton(text) {
  await press(app.driver, await byText("button", text));
}

describe("clinic server", { skip: (!socket && "needs tests/host/with-postgres") || (!cloudBuilt && "the stand-in cloud is not built") }, () => {
  before(async () => {
    // The seat's settings file is the journey's own, never the user's.
    config = await mkdtemp(join(tmpdir(), "velmora-config-"));
    // The server's practice, made as its owner would make it.
    const scratch = await mkdtemp(join(tmpdir(), "velmora-owner-"));
    await run(appBinary, ["--invoke", "get_patient_count"], {
      env: { ...process.env, VELMORA_DATA_DIR: scratch, VELMORA_DATABASE_URL: `postgresql:///postgres?host=${socket}&port=${port}&user=velmora` },
    });
    await rm(scratch, { recursive: true, force: true });
    app = await startApp({ env: { XDG_CONFIG_HOME: config } });
  });
  after(async () => {
    await app?.close();
    await rm(config, { recursive: true, force: true });
  });

  journey("the card tests the details, keeps the server for the next start, and the seat then works on it", current, async () => {
    await signIn(app);
    await navigateInPage(app.driver, "/settings");
    await find(".clinic-server [name='server-host']");
    assert.match(await pageText(".clinic-server"), /This computer: the practice file in the data folder/);
    await inBothLanguages(".clinic-server", "clinic-server-empty");

    await type("server-host", "clinic-server.lan");
    await type("server-user", "anna");
    await type("server-password", "s3cret-Pass");
    await inBothLanguages(".clinic-server", "clinic-server-filled");

    await pressButton("Test connection");
    await find(".clinic-server .error-box");
    assert.match(await pageText(".clinic-server .error-box"), /name the clinic's CA certificate file/);
    await inBothLanguages(".clinic-server", "clinic-server-test-failed");

    await type("server-host", socket);
    await type("server-port", port);
    await type("server-name", "postgres");
    await type("server-user", "velmora");
    await type("server-password", "");
    await pressButton("Test connection");
    await waitForText("the practice on the server is ready", ".clinic-server");
    await inBothLanguages(".clinic-server", "clinic-server-test-ok");

    // The practice this computer has kept so far, written out to be moved onto the server.
    const moved = join(config, "moved.velmora");
    const written = await app.bridge("export_practice_archive", { path: moved, passphrase: "move-it-over" });
    assert.ok(written.ok, written.error);

    await pressButton("Use this server");
    await waitForText("Close Velmora and open it again to switch", ".clinic-server");
    const settings = JSON.parse(await readFile(join(config, "com.velmora.desktop", "config.json"), "utf8"));
    assert.deepEqual(settings.database, { host: socket, port: Number(port), name: "postgres", user: "velmora", caCertificate: null });

    await app.restart();
    await navigateInPage(app.driver, "/settings");
    await find("[data-testid='backups-on-server']");
    assert.match(await pageText("[data-testid='server-in-use']"), new RegExp(`velmora on ${socket}:${port}, database postgres`));
    await inBothLanguages(".clinic-server", "clinic-server-in-use");
    await inBothLanguages(".backups", "backups-on-server");

    // Moved onto the server: the file left behind on this computer is made read-only, and the
    // card says so once the interface has started again on the server's records.
    await type("archivePath", moved);
    await type("archivePassphrase", "move-it-over");
    await pressButton("Restore from archive…");
    await press(app.driver, await (await find("[role=alertdialog]")).findElement({ css: ".btn--danger" }));
    await waitForText("is now read-only", "[data-testid='archive-done']");
    const left = join(app.dataDir, "tcm_patients.db");
    assert.match(await pageText("[data-testid='archive-done']"), new RegExp(`: ${left.replace(/[.]/g, "\\.")}$`));
    assert.equal((await stat(left)).mode & 0o222, 0);
    await inBothLanguages(".archive", "archive-moved-onto-server");
    const before = Number(await onServer("SELECT count(*) FROM patients"));
    const created = await app.bridge("create_patient", { data: { name: "Zhao Min" } });
    assert.ok(created.ok, created.error);
    assert.equal(Number(await onServer("SELECT count(*) FROM patients")), before + 1);
  });

  journey("a server that went away is said above every screen, and the seat carries on once it is back", current, async () => {
    await navigateInPage(app.driver, "/patients");
    await waitForText("Zhao Min");
    // The server stops answering: its own process is halted and the seat's session ended.
    const postmaster = Number((await readFile(join(cluster, "postmaster.pid"), "utf8")).split("\n")[0]);
    const sessions = (await onServer("SELECT pid FROM pg_stat_activity WHERE backend_type = 'client backend' AND pid <> pg_backend_pid()"))
      .split("\n")
      .filter(Boolean)
      .map(Number);
    process.kill(postmaster, "SIGSTOP");
    try {
      sessions.forEach((pid) => process.kill(pid, "SIGTERM"));
      await navigateInPage(app.driver, "/schedule");
      await app.driver.wait(async () => (await pageText(".server-banner").catch(() => "")) !== "", 20000, "the banner");
      // The month it could not read says so, rather than showing a free month.
      await app.driver.wait(async () => (await pageText(".schedule .error-box").catch(() => "")) !== "", 20000, "the schedule's own message");
      assert.match(await pageText(".schedule .error-box"), /^The clinic server cannot be reached/);
      await inBothLanguages(".layout", "server-unreachable");
      assert.match(await pageText(".server-banner"), /^The clinic server cannot be reached\./);
    } finally {
      process.kill(postmaster, "SIGCONT");
    }
    await app.driver.wait(async () => (await app.driver.findElements({ css: ".server-banner" })).length === 0, 30000, "the banner to go");
    const count = await app.bridge("get_patient_count");
    assert.ok(count.ok, count.error);
    await app.bridge("use_clinic_server", { server: null });
  });

  journey("a seat whose server is away at start says why, quits or tries again, and opens once the server is back", current, async () => {
    // The seat looks for the server's socket in a folder where it is not yet.
    const away = await mkdtemp(join(tmpdir(), "velmora-away-"));
    const data = await mkdtemp(join(tmpdir(), "velmora-seat-"));
    const started = [];
    const start = (lang) => {
      const child = spawn(windowBinary, [], {
        env: { ...process.env, LANG: lang, VELMORA_DATA_DIR: data, XDG_CONFIG_HOME: config, VELMORA_DATABASE_URL: `postgresql:///postgres?host=${away}&port=${port}&user=velmora` },
        stdio: ["ignore", "ignore", "pipe"],
      });
      let errors = "";
      child.stderr.on("data", (chunk) => (errors += chunk));
      const ended = new Promise((ok) => child.on("exit", (code) => ok({ code, errors })));
      started.push(child);
      return { child, ended };
    };
    try {
      const zh = start("zh_CN.UTF-8");
      const refused = await shownWindow(zh.child, isDialog);
      await run("import", ["-window", refused.id, join(artifacts, "server-away-at-start-zh.png")]);
      await clickButtonRow(refused, "left");
      const quit = await zh.ended;
      assert.equal(quit.code, 1);
      assert.match(quit.errors, /The clinic server cannot be reached/);

      const en = start("en_US.UTF-8");
      const again = await shownWindow(en.child, isDialog);
      await run("import", ["-window", again.id, join(artifacts, "server-away-at-start-en.png")]);
      // The server is back: its socket is where the seat looks.
      await symlink(join(socket, `.s.PGSQL.${port}`), join(away, `.s.PGSQL.${port}`));
      await clickButtonRow(again, "right");
      await shownWindow(en.child, (window) => !isDialog(window));
      assert.equal(en.child.exitCode, null);
      en.child.kill();
      await en.ended;
    } finally {
      started.forEach((child) => child.kill());
      await rm(away, { recursive: true, force: true });
      await rm(data, { recursive: true, force: true });
    }
  });
});
