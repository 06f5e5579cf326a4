// What keeps the page apart from the rest of the machine: the content policy of our pages (an
// inline script or handler put into the document does not run, nor does the page reach an
// address other than ours and the service's), and WebKit's sandbox around the web process.

import assert from "node:assert/strict";
import { realpathSync } from "node:fs";
import { access, readFile, readdir, readlink, rm, writeFile } from "node:fs/promises";
import { homedir } from "node:os";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { By, until } from "selenium-webdriver";

import { journey, startApp, windowBinary } from "../harness.mjs";

let app;
const current = () => app;

/** Each process's parent, by process id, from /proc. */
async function parents() {
  const found = new Map();
  for (const name of await readdir("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const stat = await readFile(`/proc/${name}/stat`, "utf8").catch(() => null);
    // The command name, in parentheses, may hold spaces; the parent follows the state.
    if (stat) found.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
  }
  return found;
}

async function executable(pid) {
  return readlink(`/proc/${pid}/exe`).catch(() => "");
}

describe("isolation", () => {
  before(async () => {
    app = await startApp();
  });
  after(() => app?.close());

  journey("an inline script or handler added to the document does not run, and the page reaches only our own addresses", current, async () => {
    await app.driver.get("velmora://localhost/login");
    await app.driver.wait(until.elementLocated(By.css("[data-testid=login-form]")), 15000);
    const outcome = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const refused = [];
      document.addEventListener("securitypolicyviolation", (event) => refused.push(event.violatedDirective));
      window.ranInline = [];
      // As a screen would if it ever put text from the service or a record in as HTML.
      const holder = document.createElement("div");
      holder.innerHTML = '<img src="data:," onerror="window.ranInline.push(\\'handler\\')">';
      document.body.append(holder);
      const script = document.createElement("script");
      script.textContent = "window.ranInline.push('script')";
      document.body.append(script);
      const link = document.createElement("a");
      link.href = "javascript:window.ranInline.push('link')";
      document.body.append(link);
      link.click();
      fetch("http://127.0.0.1:9/elsewhere").then(() => "reached", () => "refused").then((elsewhere) =>
        setTimeout(() => done({ ran: window.ranInline, refused, elsewhere }), 300));
    `);
    assert.deepEqual(outcome.ran, []);
    assert.equal(outcome.elsewhere, "refused");
    for (const directive of ["script-src", "connect-src"]) {
      assert.ok(outcome.refused.some((name) => name.startsWith(directive)), `${directive}: ${outcome.refused.join()}`);
    }
    // Our own scripts run: the sign-in screen is drawn by them, and the bridge answers.
    const reply = await app.bridge("get_patient_count");
    assert.deepEqual(reply, { ok: "0" });
  });

  journey("the web process runs in a mount namespace of its own", current, async () => {
    const tree = await parents();
    const binary = realpathSync(windowBinary);
    const ours = [];
    for (const pid of tree.keys()) {
      if ((await executable(pid)) !== binary) continue;
      const environment = await readFile(`/proc/${pid}/environ`, "utf8").catch(() => "");
      if (environment.split("\0").includes(`VELMORA_DATA_DIR=${app.dataDir}`)) ours.push(pid);
    }
    assert.equal(ours.length, 1, `the window's process: ${ours}`);
    const [window] = ours;
    const descends = (pid) => {
      for (let up = tree.get(pid); up; up = tree.get(up)) if (up === window) return true;
      return false;
    };
    const web = [];
    for (const pid of tree.keys()) {
      if (descends(pid) && (await executable(pid)).endsWith("/WebKitWebProcess")) web.push(pid);
    }
    assert.ok(web.length >= 1, "no web process under the window's");
    const windowNamespace = await readlink(`/proc/${window}/ns/mnt`);
    for (const pid of web) assert.notEqual(await readlink(`/proc/${pid}/ns/mnt`), windowNamespace, `web process ${pid}`);
    // A file in the user's home is there for the window, and not for the page.
    const probe = join(homedir(), `.velmora-sandbox-probe-${process.pid}`);
    await writeFile(probe, "private");
    try {
      const seenBy = (pid) => access(`/proc/${pid}/root${probe}`).then(() => true, () => false);
      assert.equal(await seenBy(window), true);
      for (const pid of web) assert.equal(await seenBy(pid), false, `web process ${pid} sees ${probe}`);
    } finally {
      await rm(probe, { force: true });
    }
  });
});
