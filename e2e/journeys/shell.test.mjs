import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, readFile, readdir, readlink } from "node:fs/promises";
import { realpathSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { promisify } from "node:util";
import { By, Key, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp, windowBinary } from "../harness.mjs";
import { cloudRequest, fill, followLink, freshAccount, signIn, waitForPath } from "../support/sign-in.mjs";

const run = promisify(execFile);
const artifacts = new URL("../artifacts/", import.meta.url).pathname;
let app;
const current = () => app;

const find = (css) => app.driver.wait(until.elementLocated(By.css(css)), 15000);
// textContent rather than WebDriver's rendered text, which comes back empty for some visible spans here.
const textOf = async (css) => app.driver.executeScript("return arguments[0].textContent", await find(css));
const path = async () => new URL(await app.driver.getCurrentUrl()).pathname;
const keyringToken = () =>
  run("secret-tool", ["lookup", "service", "com.velmora.desktop", "account", "tcm_token"], { timeout: 10000 }).then(
    (r) => r.stdout,
    () => "",
  );

// The X display rather than WebDriver's screenshot, which does not return when WebKit draws
// without compositing.
async function screenshot(name) {
  await mkdir(artifacts, { recursive: true });
  await run("import", ["-window", "root", join(artifacts, `${name}.png`)], { timeout: 10000 });
}

async function accountOnService(account) {
  const { body } = await cloudRequest(app, "POST", "/auth/login", { body: account });
  return (await cloudRequest(app, "GET", "/auth/me", { token: body.access_token })).body;
}

async function press(key, times = 1) {
  for (let i = 0; i < times; i++) {
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
  }
}

const storage = (key) => app.driver.executeScript(`return localStorage.getItem(arguments[0])`, key);

describe("shell", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  let account;

  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.close();
  });

  journey("without a token the app opens on the sign-in screen", current, async () => {
    await waitForPath(app.driver, "/login");
    assert.equal(await textOf("h1"), "Sign in to Velmora");
    await screenshot("sign-in-en");
    // The window's own copy of the first frame (the mark on the page colour, a few hundred
    // colours) has made way for the page, well before it would go by itself after 5 s.
    const { stdout: colours } = await run("convert", [join(artifacts, "sign-in-en.png"), "-crop", "900x520+100+120", "-format", "%k", "info:"]);
    assert.ok(Number(colours) > 1000, `the display shows ${colours} colours: the launch frame is still over the page`);
    await app.driver.findElement(By.css("[title='简体中文']")).click();
    assert.equal(await textOf("h1"), "登录到Velmora");
    await app.driver.findElement(By.css(".login__tab:nth-child(2)")).click();
    await screenshot("sign-in-zh-signup");
    await app.driver.findElement(By.css("[title='English']")).click();
  });

  journey("the window's process loads no GL driver, while its web process paints through EGL", current, async () => {
    const binary = realpathSync(windowBinary);
    const processes = [];
    for (const pid of (await readdir("/proc")).filter((name) => /^\d+$/.test(name))) {
      const read = (what) => readFile(`/proc/${pid}/${what}`, "utf8").catch(() => "");
      const [exe, environ, stat, maps] = await Promise.all([
        readlink(`/proc/${pid}/exe`).catch(() => ""),
        read("environ"),
        read("stat"),
        read("maps"),
      ]);
      processes.push({ pid: Number(pid), exe, parent: Number(stat.split(") ").pop().split(" ")[1]), maps, own: environ.split("\0").includes(`VELMORA_DATA_DIR=${app.dataDir}`) });
    }
    const window = processes.find((p) => p.exe === binary && p.own);
    assert.ok(window, "the app's window process is running");
    const driver = window.maps.match(/\S*(libEGL_mesa|_dri\.so|libLLVM)\S*/)?.[0];
    assert.equal(driver, undefined, `the window's process has loaded ${driver}`);
    // In the sandbox a web process is the window's grandchild, under bubblewrap.
    const parentOf = new Map(processes.map((p) => [p.pid, p.parent]));
    const underWindow = (p) => {
      for (let up = p.parent; up; up = parentOf.get(up)) if (up === window.pid) return true;
      return false;
    };
    const web = processes.filter((p) => underWindow(p) && p.exe.endsWith("/WebKitWebProcess"));
    assert.ok(web.length > 0 && web.every((p) => /libEGL_mesa/.test(p.maps)), "every web process has its GL driver");
  });

  journey("a 7-character password is refused by the registration form before any request", current, async () => {
    await app.driver.get("velmora://localhost/login");
    await find("[data-testid=login-form]");
    // Counts every request the page sends from here on.
    await app.driver.executeScript(`
      window.__requests = 0;
      const original = window.fetch;
      window.fetch = (...args) => { window.__requests += 1; return original(...args); };`);
    await app.driver.findElement(By.css(".login__tab:nth-child(2)")).click();
    const tooShort = freshAccount();
    await fill(app.driver, "input[name=name]", tooShort.name);
    await fill(app.driver, "input[name=email]", tooShort.email);
    await fill(app.driver, "input[name=password]", "1234567");
    await app.driver.findElement(By.css("button[type=submit]")).click();
    const validity = await app.driver.executeScript(
      `const input = document.querySelector("input[name=password]");
       return { tooShort: input.validity.tooShort, requests: window.__requests, error: !!document.querySelector("[role=alert]") };`,
    );
    assert.deepEqual(validity, { tooShort: true, requests: 0, error: false });
    assert.equal(await path(), "/login");
    assert.equal((await cloudRequest(app, "POST", "/auth/login", { body: tooShort })).status, 401);
  });

  journey("registering a new account lands on the patient list with name, tier and balance", current, async () => {
    account = freshAccount("Mei Lin");
    await app.driver.get("velmora://localhost/login");
    await find("[data-testid=login-form]");
    await app.driver.findElement(By.css(".login__tab:nth-child(2)")).click();
    await fill(app.driver, "input[name=name]", account.name);
    await fill(app.driver, "input[name=email]", account.email);
    await fill(app.driver, "input[name=password]", account.password);
    await app.driver.findElement(By.css("button[type=submit]")).click();
    await waitForPath(app.driver, "/patients");
    const me = await accountOnService(account);
    assert.equal(await textOf(".top-bar__user-name"), "Mei Lin");
    assert.equal(await textOf(".top-bar__user-tier"), `${me.tier.toUpperCase()} · ${me.balance.toFixed(2)}`);
    assert.notEqual(await keyringToken(), "");
  });

  journey("after a restart the app is still signed in with the token from the keyring", current, async () => {
    await app.restart();
    await waitForPath(app.driver, "/patients");
    assert.equal(await textOf(".top-bar__user-name"), account.name);
  });

  journey("the layout shows the patient sidebar with next sessions; screenshots in both languages", current, async () => {
    const today = new Date();
    const iso = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    const lan = await app.invoke("create_patient", { data: { name: "Lan Wei", gender: "female" } });
    await app.invoke("create_patient", { data: { name: "Bo Zhang", gender: "male" } });
    await app.invoke("create_patient", { data: { name: "李明" } });
    const visit = await app.invoke("create_visit", { data: { patient_id: lan.id, date: iso(today) } });
    await app.invoke("create_treatment_plan", {
      data: { patient_id: lan.id, created_visit_id: visit.id, started_on: iso(today), weeks: 2, acupuncture_cadence: 2, herb_cadence_days: 7 },
    });
    const sessions = await app.invoke("list_sessions_in_range", { start: iso(today), end: "2999-12-31" });
    const first = sessions.filter((s) => s.patient_id === lan.id).map((s) => s.scheduled_date).sort()[0];

    // The sidebar reads its lists when it first shows and after the window's own changes, not on
    // every move; these records were written from outside the window, so it is opened afresh.
    await app.driver.navigate().refresh();
    await followLink(app.driver, ".top-bar__nav a[href='/schedule']", "/schedule");
    await app.driver.wait(async () => (await app.driver.findElements(By.css(".sidebar__item"))).length === 3, 10000);
    await app.driver.wait(async () => (await textOf(".sidebar__item .sidebar__next")) === first, 10000);
    await app.driver.findElement(By.css(".sidebar__item")).click();
    await app.driver.wait(async () => (await app.driver.findElements(By.css(".sidebar__item--current"))).length === 1, 10000);
    await screenshot("layout-en");

    await app.driver.findElement(By.css(".top-bar [title='简体中文']")).click();
    assert.equal(await textOf(".top-bar__nav a[href='/patients']"), "患者");
    assert.equal(await app.driver.executeScript("return document.documentElement.lang"), "zh-CN");
    await screenshot("layout-zh");
  });

  journey("the Chinese choice survives a restart", current, async () => {
    await app.restart();
    await waitForPath(app.driver, "/patients");
    assert.equal(await textOf(".top-bar__nav a[href='/schedule']"), "预约");
    assert.equal(await storage("tcm_locale"), "zh");
    await app.driver.findElement(By.css(".top-bar [title='English']")).click();
    assert.equal(await textOf(".top-bar__nav a[href='/schedule']"), "Appointments");
  });

  journey("Ctrl+= three times then a restart keeps zoom 1.3", current, async () => {
    await find(".top-bar");
    await press("=", 3);
    assert.equal(await storage("tcm_zoom"), "1.3");
    await app.restart();
    await find(".top-bar");
    assert.equal(await app.driver.executeScript("return document.documentElement.style.zoom"), "1.3");
    await press("0");
    assert.equal(await storage("tcm_zoom"), "1");
    assert.equal(await app.driver.executeScript("return document.documentElement.style.zoom"), "");
  });

  journey("settings are saved and shown again after a restart", current, async () => {
    await followLink(app.driver, ".top-bar a[href='/settings']", "/settings");
    await find("input[name=clinic_name]");
    assert.equal((await app.driver.findElements(By.css("[data-testid=cpt-row]"))).length, 2);
    await fill(app.driver, "input[name=clinic_name]", "Jade Spring Clinic");
    await fill(app.driver, "input[name=clinic_address_street]", "1 Elm St");
    await fill(app.driver, "input[name=clinic_address_city]", "Napa");
    await fill(app.driver, "input[name=clinic_address_zip]", "94558");
    await fill(app.driver, "input[name=provider_first_name]", "Mei");
    await fill(app.driver, "input[name=provider_last_name]", "Lin");
    await fill(app.driver, "[data-testid=cpt-row] input[type=number][step]", "45.5");
    await app.driver.findElement(By.css(".settings__actions button")).click();
    assert.equal(await textOf("[role=status]"), "Settings saved");
    await screenshot("settings-en");
    // The notice goes away by itself.
    await app.driver.wait(async () => (await app.driver.findElements(By.css("[role=status]"))).length === 0, 10000);

    const stored = await app.invoke("get_clinic_profile");
    assert.equal(stored.clinic_address, "1 Elm St, Napa, 94558");
    assert.equal(stored.provider_name, "Mei Lin");
    assert.equal(stored.clinic_address_state, null);
    assert.deepEqual(JSON.parse(stored.default_cpt_codes), [
      { code: "97810", description: "Acupuncture, initial 15 min", units: 1, fee: 45.5 },
      { code: "97811", description: "Acupuncture, each addl 15 min", units: 3, fee: 50 },
    ]);

    await app.restart();
    await followLink(app.driver, ".top-bar a[href='/settings']", "/settings");
    const shown = async (css) => (await find(css)).getAttribute("value");
    assert.equal(await shown("input[name=clinic_name]"), "Jade Spring Clinic");
    assert.equal(await shown("input[name=clinic_address_city]"), "Napa");
    assert.equal(await shown("input[name=provider_last_name]"), "Lin");
    assert.equal(await shown("[data-testid=cpt-row] input[type=number][step]"), "45.5");
    assert.equal(await textOf(".breadcrumb-bar"), "Settings");
  });

  journey("signing out leads to the sign-in screen and clears the keyring", current, async () => {
    await (await find(".top-bar__logout")).click();
    await waitForPath(app.driver, "/login");
    assert.equal(await keyringToken(), "");
    await app.driver.navigate().back();
    await app.driver.wait(async () => (await path()) === "/login", 10000);
  });

  journey("a token the service rejects is removed from the keyring and the sign-in screen shows", current, async () => {
    assert.deepEqual(await app.bridge("set_auth_token", { token: "revoked-token" }), { ok: "null" });
    assert.equal(await keyringToken(), "revoked-token");
    await app.restart();
    await waitForPath(app.driver, "/login");
    assert.equal(await textOf("h1"), "Sign in to Velmora");
    await app.driver.wait(async () => (await keyringToken()) === "", 10000);
    assert.deepEqual(await app.bridge("get_auth_token"), { ok: "null" });
  });

  journey("signing in through the screen with a registered account works", current, async () => {
    const signedIn = await signIn(app);
    assert.equal(await textOf(".top-bar__user-name"), signedIn.name);
  });
});
