// Drives the real application under WebKitWebDriver. The caller (./e2e/run) provides the X
// display and a private D-Bus session with an unlocked keyring; this module provides the rest:
// a temporary data directory, the stand-in cloud when it is built, WebKitWebDriver, the app.

import { spawn, execFile } from "node:child_process";
import { mkdtemp, mkdir, writeFile, readFile, chmod, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { test } from "node:test";
import { Capabilities, WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

const run = promisify(execFile);
const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
export const appBinary = process.env.VELMORA_BIN ?? join(root, "build/src/velmora");
/** The window's own program, which `velmora` starts in its place: beside it in the build, in
 * the package's own folder once installed. */
export const windowBinary = ["velmora-window", "../lib/velmora/velmora-window"]
  .map((path) => join(dirname(appBinary), path))
  .find(existsSync);
const cloudBinary = process.env.VELMORA_CLOUD_BIN ?? join(root, "build/cloud/velmora-cloud");
export const cloudBuilt = existsSync(cloudBinary);
const artifacts = join(root, "e2e/artifacts");

// Whatever the runner does with a failing file, no helper process outlives it.
const children = new Set();
process.on("exit", () => children.forEach((child) => child.kill()));
function track(child) {
  children.add(child);
  child.on("exit", () => children.delete(child));
  return child;
}

async function freePort() {
  const server = createServer();
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address();
  await new Promise((ok) => server.close(ok));
  return port;
}

async function waitFor(what, check, { tries = 100, pause = 100 } = {}) {
  for (let i = 0; i < tries; i++) {
    if (await check().catch(() => false)) return;
    await new Promise((ok) => setTimeout(ok, pause));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// The stand-in cloud on a loopback port (a free one for 0), or nothing when it is not built.
// `args` go on its command line (a staged fault, for instance).
async function startCloud(dir, args = [], port = 0) {
  if (!cloudBuilt) return null;
  const child = track(spawn(cloudBinary, ["--port", String(port), "--data-dir", join(dir, "cloud"), ...args], {
    stdio: ["ignore", "pipe", "inherit"],
  }));
  const apiBaseUrl = await new Promise((ok, fail) => {
    let seen = "";
    child.stdout.on("data", (chunk) => {
      seen += chunk;
      const found = seen.match(/listening on (http:\/\/127\.0\.0\.1:\d+\/api)/);
      if (found) ok(found[1]);
    });
    child.on("exit", (code) => fail(new Error(`velmora-cloud exited with ${code}`)));
  });
  return { child, apiBaseUrl };
}

// WebKitWebDriver can call a node stale while it is still collecting the matches of a search on
// a page that is redrawing; such a search is simply asked again.
function retryStaleSearches(driver) {
  const findElements = driver.findElements.bind(driver);
  driver.findElements = async (...args) => {
    for (let attempt = 1; ; attempt++) {
      try {
        return await findElements(...args);
      } catch (error) {
        if (error.name !== "StaleElementReferenceError" || attempt === 5) throw error;
      }
    }
  };
  return driver;
}

/**
 * One running application with its own data directory. `restart()` ends the app and starts it
 * again on the same data (see there); `close()` ends everything and removes the directory. `cloudArgs` are
 * added to the stand-in cloud's command line, e.g. ["--fault", "POST:/api/diagnosis/=502"].
 * Journeys begin past the one-time lead of a new clinic to its settings unless `firstRunLead`.
 * `stopCloud()` ends the stand-in, so that nothing listens at the app's service address, and
 * `startCloud(args)` starts it again there, over the same accounts. `prepare(dataDir)`, when
 * given, fills the data folder before the first start. `env` adds to the app's environment (a
 * clinic server's VELMORA_DATABASE_URL).
 */
export async function startApp({ cloudArgs = [], firstRunLead = false, prepare, env: extraEnv = {} } = {}) {
  // Every app starts signed out: the journey files share one keyring, and a token that one file
  // leaves there would take the next one straight past the sign-in screen.
  // (secret-tool says 1 when there was nothing to clear.)
  await run("secret-tool", ["clear", "service", "com.velmora.desktop", "account", "tcm_token"], { timeout: 10000 }).catch(
    () => {},
  );
  const dir = await mkdtemp(join(tmpdir(), "velmora-e2e-"));
  const dataDir = join(dir, "data");
  const bin = join(dir, "bin");
  await mkdir(bin, { recursive: true });
  // Stands in for the desktop's opener: records what the app asked to open.
  const openedLog = join(dir, "opened.log");
  await writeFile(join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\n`);
  await chmod(join(bin, "xdg-open"), 0o755);

  const cloud = await startCloud(dir, cloudArgs);
  const env = {
    ...process.env,
    VELMORA_DATA_DIR: dataDir,
    // The seat's own settings (off-site copies among them) stay with this app, unless the
    // journey has made a home of its own.
    XDG_CONFIG_HOME: process.env.XDG_CONFIG_HOME ?? join(dir, "config"),
    PATH: `${bin}:${process.env.PATH}`,
    NO_AT_BRIDGE: "1",
    ...(cloud ? { VELMORA_API_BASE_URL: cloud.apiBaseUrl } : {}),
    ...extraEnv,
  };
  const port = await freePort();
  const driverServer = track(
    spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "inherit"] }),
  );
  const serverUrl = `http://127.0.0.1:${port}`;
  await waitFor("WebKitWebDriver", async () => (await fetch(`${serverUrl}/status`)).ok);

  const capabilities = new Capabilities({
    "webkitgtk:browserOptions": { binary: appBinary, args: ["--automation"] },
  });
  const app = {
    dataDir,
    configDir: env.XDG_CONFIG_HOME,
    cloud,
    driver: null,
    async start() {
      app.driver = retryStaleSearches(
        await WebDriver.createSession(new Executor(new HttpClient(serverUrl)), capabilities),
      );
      await app.driver.get("velmora://localhost/index.html");
      if (!firstRunLead) await app.driver.executeScript(`localStorage.setItem("velmora.firstRunLed", "1")`);
    },
    /** Ends the app, runs `whileClosed` (if given) while nothing has the data open, starts it again. */
    async restart(whileClosed) {
      await app.driver.quit();
      // The ended app may still hold the folder for a moment; a start before it lets go would
      // only raise its closing window.
      await waitFor("the previous app to end", async () => {
        await run("flock", ["--nonblock", join(dataDir, "velmora.lock"), "true"]);
        return true;
      });
      await whileClosed?.();
      await app.start();
    },
    /**
     * Runs a command through the page's bridge: {ok: JSON text} or {error: message}. A long
     * result, which the host hands over already parsed, is written back as JSON text.
     */
    async bridge(cmd, args = {}) {
      return app.driver.executeAsyncScript(
        `const [message, done] = arguments;
         window.webkit.messageHandlers.ipc.postMessage(message)
           .then((reply) => done({ ok: typeof reply === "string" ? reply : JSON.stringify(reply) }),
                 (e) => done({ error: e instanceof Error ? e.message : String(e) }));`,
        JSON.stringify({ cmd, args }),
      );
    },
    /** Runs a command in a second process on the same data, as the command line offers. */
    async invoke(cmd, args = {}) {
      const { stdout } = await run(appBinary, ["--invoke", cmd, JSON.stringify(args)], { env });
      return JSON.parse(stdout);
    },
    async stopCloud() {
      const { child } = app.cloud;
      if (child.exitCode !== null || child.signalCode !== null) return;
      const ended = new Promise((ok) => child.once("exit", ok));
      child.kill();
      await ended;
    },
    async startCloud(args = cloudArgs) {
      const port = Number(new URL(cloud.apiBaseUrl).port);
      app.cloud = await startCloud(dir, args, port);
    },
    async opened() {
      return existsSync(openedLog) ? (await readFile(openedLog, "utf8")).split("\n").filter(Boolean) : [];
    },
    async close() {
      await app.driver?.quit().catch(() => {});
      driverServer.kill();
      app.cloud?.child.kill();
      // The ended web process may still be writing its storage for a moment.
      await rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    },
  };
  await prepare?.(dataDir);
  await app.start();
  return app;
}

/**
 * A journey through the app that `getApp()` answers. On failure the X display is saved to
 * e2e/artifacts/<name>.png and the page's address and markup to <name>.html.
 */
export function journey(name, getApp, body, options = {}) {
  test(name, { timeout: 60_000, ...options }, async () => {
    try {
      await body();
    } catch (failure) {
      await mkdir(artifacts, { recursive: true });
      const base = join(artifacts, name.replace(/[^\w-]+/g, "_"));
      // The whole display: WebKitWebDriver's own screenshot does not return when WebKit draws
      // without compositing, as it does here.
      await run("import", ["-window", "root", `${base}.png`], { timeout: 10_000 }).catch(() => {});
      const driver = getApp()?.driver;
      const page = driver && (await withTimeout(Promise.all([driver.getCurrentUrl(), driver.getPageSource()])));
      if (page) await writeFile(`${base}.html`, `<!-- ${page[0]} -->\n${page[1]}`);
      throw failure;
    }
  });
}

function withTimeout(promise, ms = 5000) {
  return Promise.race([promise.catch(() => null), new Promise((ok) => setTimeout(() => ok(null), ms))]);
}
