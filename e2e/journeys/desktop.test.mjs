// The app as the desktop starts it, without WebKitWebDriver: one window per data folder.
// By default the build's executable runs; with VELMORA_INSTALLED_ROOT it is the packaged
// /usr/bin/velmora installed in that root ("/" for this machine, any other folder is entered
// with chroot and must share this machine's /tmp, where the journey keeps its data).

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, readdir, readlink, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { promisify } from "node:util";

import { appBinary, journey } from "../harness.mjs";

const run = promisify(execFile);
const installedRoot = process.env.VELMORA_INSTALLED_ROOT;
const mainTitle = "Velmora / 维墨中医";
const appClass = '("com.velmora.desktop" "com.velmora.desktop")';

let dir;
let env;
let first;
const started = new Set();

// [program, args] that start the app with `args`.
function velmora(args = []) {
  if (!installedRoot) return [appBinary, args];
  if (installedRoot === "/") return ["/usr/bin/velmora", args];
  return ["chroot", [installedRoot, "/usr/bin/velmora", ...args]];
}

function start() {
  const [program, args] = velmora();
  const child = spawn(program, args, { env, stdio: ["ignore", "ignore", "inherit"] });
  started.add(child);
  child.exited = new Promise((ok) => child.on("exit", (code, signal) => ok({ code, signal })));
  return child;
}

// The top-level windows from the top of the stack down: [{id, line}].
async function windows() {
  const { stdout } = await run("xwininfo", ["-root", "-children"], { timeout: 10000 });
  return stdout
    .split("\n")
    .map((line) => ({ id: line.trim().split(" ")[0], line }))
    .filter(({ id }) => id.startsWith("0x"));
}

async function viewable(id) {
  const { stdout } = await run("xwininfo", ["-id", id], { timeout: 10000 });
  return stdout.includes("Map State: IsViewable");
}

const isMain = ({ line }) => line.includes(`"${mainTitle}"`);
const isCover = ({ line }) => line.includes('"velmora-cover"');

// Generous: a loaded CI machine can take many seconds to bring up a WebKit window.
async function until(what, check, timeout = 45000) {
  for (const end = Date.now() + timeout; Date.now() < end; await new Promise((ok) => setTimeout(ok, 100))) {
    const found = await check();
    if (found) return found;
  }
  throw new Error(`timed out waiting for ${what}`);
}

// The processes that have the data folder's database open.
async function databaseHolders() {
  const database = join(dir, "data", "com.velmora.desktop", "tcm_patients.db");
  const holders = new Set();
  for (const pid of (await readdir("/proc")).filter((name) => /^\d+$/.test(name))) {
    const fds = await readdir(`/proc/${pid}/fd`).catch(() => []);
    for (const fd of fds) {
      const target = await readlink(`/proc/${pid}/fd/${fd}`).catch(() => "");
      // Seen through a chroot the path carries the root's folder in front.
      if (target.endsWith(database)) holders.add(Number(pid));
    }
  }
  return [...holders];
}

describe("desktop start", () => {
  before(async () => {
    dir = await mkdtemp(join(tmpdir(), "velmora-desktop-"));
    env = {
      ...process.env,
      HOME: join(dir, "home"),
      XDG_DATA_HOME: join(dir, "data"),
      XDG_CONFIG_HOME: join(dir, "config"),
      NO_AT_BRIDGE: "1",
      // bubblewrap cannot build the web process's sandbox inside a chroot.
      ...(installedRoot && installedRoot !== "/" ? { WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: "1" } : {}),
    };
    delete env.VELMORA_DATA_DIR;
  });
  after(async () => {
    for (const child of started) child.kill();
    await Promise.all([...started].map((child) => child.exited));
    // The ended window's web and network processes may still be writing its cache for a moment.
    await rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  });

  const slow = { timeout: 120_000 };
  journey("the window carries the menu entry's class and icon", () => null, async () => {
    first = start();
    // GTK makes the window, then names its class, then maps it; a loaded machine can show the
    // window between those steps. Later journeys stack windows over it, so it must be mapped.
    const main = await until("the main window shown", async () => {
      const found = (await windows()).find(isMain);
      return found && (await viewable(found.id)) && found;
    });
    await until("the window to carry the menu entry's class", async () => (await windows()).find(isMain)?.line.includes(appClass));
    // The icon comes from the theme the package installs into. GTK sets it just after the
    // title, so a loaded machine can show the titled window a moment before its icon.
    if (installedRoot) {
      const icon = /^_NET_WM_ICON\(CARDINAL\) = \s*Icon \(\d+ x \d+\)/;
      await until("the window's icon", async () => {
        const { stdout } = await run("xprop", ["-id", main.id, "_NET_WM_ICON"], { timeout: 10000 });
        return icon.test(stdout);
      });
    }
  }, slow);

  journey("a second start raises the open window and leaves", () => null, async () => {
    assert.ok(first, "the first journey started the app");
    const cover = spawn("xmessage", ["-name", "velmora-cover", "-geometry", "600x400+0+0", "cover"], {
      stdio: "ignore",
    });
    started.add(cover);
    cover.exited = new Promise((ok) => cover.on("exit", ok));
    await until("the cover above the window", async () => {
      const stack = await windows();
      return stack.findIndex(isCover) >= 0 && stack.findIndex(isCover) < stack.findIndex(isMain);
    });

    // The first window's own copy of the day, taken behind it once it has drawn.
    const backups = join(dir, "data", "com.velmora.desktop", "backups");
    const copies = async () => (await readdir(backups, { recursive: true })).sort().join(" ");
    // Finished: under its final name, with no scratch file of the copy left beside it.
    const before = await until("the first window's copy of the day", async () => {
      const now = existsSync(backups) && (await copies());
      return now && /daily\/tcm_patients_[\d-]+\.db\.zst\b/.test(now) && !now.includes(".tmp") && now;
    });

    const [program, args] = velmora();
    await run(program, args, { env, timeout: 45000 });

    const stack = await until("the window above the cover", async () => {
      const now = await windows();
      return now.findIndex(isMain) < now.findIndex(isCover) && now;
    });
    assert.equal(stack.filter(isMain).length, 1);
    assert.equal(first.exitCode, null, "the first process still runs");
    assert.deepEqual(await databaseHolders(), [first.pid]);
    // Only the first process ran the start-up: the second took no copy of the open database.
    assert.equal(await copies(), before);
  }, slow);

  journey("after the window closes the next start opens one of its own", () => null, async () => {
    first.kill();
    await first.exited;
    const next = start();
    await until("a new main window", async () => (await windows()).find(isMain));
    assert.deepEqual(await until("the database opened", async () => {
      const holders = await databaseHolders();
      return holders.length && holders;
    }), [next.pid]);
  }, slow);
});
