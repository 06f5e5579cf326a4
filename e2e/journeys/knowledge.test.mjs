import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { promisify } from "node:util";
import { By, until } from "selenium-webdriver";

import { cloudBuilt, journey, startApp } from "../harness.mjs";
import { fill, signIn } from "../support/sign-in.mjs";

const run = promisify(execFile);
const artifacts = new URL("../artifacts/", import.meta.url).pathname;
let app;
const current = () => app;

const find = (css) => app.driver.wait(until.elementLocated(By.css(css)), 15000);
const findAll = (css) => app.driver.findElements(By.css(css));
const textOf = async (css) => (await find(css)).getText();

// WebKitWebDriver's own screenshot can wait forever on a page that is not repainting, so the
// X display is captured instead.
async function screenshot(name) {
  await mkdir(artifacts, { recursive: true });
  await run("import", ["-window", "root", join(artifacts, `${name}.png`)]);
}

async function waitForText(css, pattern, timeout = 15000) {
  await app.driver.wait(
    async () => {
      // Read in the page in one step: an element redrawn between a find and a read goes stale.
      const texts = await app.driver.executeScript(
        "return [...document.querySelectorAll(arguments[0])].map((element) => element.textContent)",
        css,
      );
      return texts.some((text) => pattern.test(text));
    },
    timeout,
    `${css} matching ${pattern}`,
  );
}

// Records every address the page fetches from now on; the record lasts until the page reloads,
// so screens are reached by in-page navigation afterwards.
async function recordRequests() {
  await app.driver.executeScript(`
    window.__requests = [];
    if (!window.__unrecordedFetch) {
      window.__unrecordedFetch = window.fetch;
      window.fetch = (input, init) => {
        window.__requests.push(String(input));
        return window.__unrecordedFetch(input, init);
      };
    }`);
}
const requests = async (pathPrefix) =>
  (await app.driver.executeScript("return window.__requests"))
    .map((url) => url.slice(app.cloud.apiBaseUrl.length))
    .filter((path) => path.startsWith(pathPrefix));

// Screens are opened inside the running page, through the router, passing by another route
// first so that each journey starts its screen afresh.
async function navigateInPage(path) {
  await app.driver.executeScript(
    `for (const to of ["/home", arguments[0]]) {
       history.pushState(null, "", to);
       dispatchEvent(new PopStateEvent("popstate"));
     }`,
    path,
  );
}

async function setLanguage(locale) {
  await find(`[title='${locale === "zh" ? "简体中文" : "English"}']`).then((button) => button.click());
}

async function openHub(locale = "en") {
  await navigateInPage("/knowledge");
  await find(".kn-hub__tabs");
  await setLanguage(locale);
}

const hubTab = async (index) => (await findAll(".kn-hub__tab"))[index].click();

describe("knowledge", { skip: !cloudBuilt && "the stand-in cloud is not built" }, () => {
  before(async () => {
    app = await startApp();
    await signIn(app);
  });
  after(async () => {
    await app?.close();
  });

  journey("the Acupoints screen asks once with only the language, then lists every point", current, async () => {
    await recordRequests();
    await navigateInPage("/acupoints");
    await app.driver.wait(async () => (await findAll(".kn-card")).length >= 80, 15000, "80 points");
    assert.deepEqual(await requests("/acupoints/"), ["/acupoints/?lang=en", "/acupoints/meridians/list"]);
    assert.ok((await findAll(".kn-search__meridian option")).length > 1, "meridians fill the selector");

    // One card open at a time.
    const cards = await findAll(".kn-card");
    await cards[0].click();
    await cards[3].click();
    const open = await findAll(".kn-card[aria-expanded=true]");
    assert.equal(open.length, 1);
    assert.equal(await open[0].getAttribute("aria-expanded"), "true");
    assert.equal(await cards[3].getAttribute("aria-expanded"), "true");
    await screenshot("knowledge-acupoints-en");

    await recordRequests();
    await fill(app.driver, ".kn-search__text", "  ");
    await find(".kn-search button[type=submit]").then((button) => button.click());
    await app.driver.wait(async () => (await requests("/acupoints/")).length === 1, 10000);
    assert.deepEqual(await requests("/acupoints/"), ["/acupoints/?q=++&lang=en"]);
  });

  journey("the Herbs and Formulas screens open on the bare query", current, async () => {
    await recordRequests();
    // Each screen's code loads on first visit: until its heading shows, the cards are the last screen's.
    await navigateInPage("/herbs");
    await waitForText("h1", /^Herbs \/ 本草$/);
    await app.driver.wait(async () => (await findAll(".kn-card")).length >= 60, 15000, "60 herbs");
    await navigateInPage("/formulas");
    await waitForText("h1", /^Formulas \/ 方剂$/);
    await app.driver.wait(async () => (await findAll(".kn-card")).length >= 30, 15000, "30 formulas");
    assert.deepEqual(await requests("/herbs/"), ["/herbs/?"]);
    assert.deepEqual(await requests("/formulas/"), ["/formulas/?"]);
    assert.equal(await textOf("h1"), "Formulas / 方剂");
  });

  for (const locale of ["en", "zh"]) {
    journey(`in ${locale}, the hub finds ST36 and its detail shows the Needling tab`, current, async () => {
      await openHub(locale);
      assert.equal(await find(".kn-search__text").then((f) => f.getAttribute("placeholder")), locale === "en" ? "Search" : "搜索");
      await waitForText(".kn-examples", locale === "en" ? /Try:\s*ST36/ : /试试：足三里/);
      await screenshot(`knowledge-hub-${locale}`);

      await fill(app.driver, ".kn-search__text", "ST36");
      await find(".kn-search button[type=submit]").then((button) => button.click());
      await waitForText(".kn-hit", /ST36/);
      const hits = await findAll(".kn-hit");
      assert.ok(hits.length >= 1 && hits.length <= 10);
      await screenshot(`knowledge-hub-hits-${locale}`);
      await hits[0].click();

      const dialog = await find("[role=dialog]");
      await waitForText("[role=dialog] h2", locale === "en" ? /Leg Three Miles/ : /足三里/);
      assert.match(await dialog.getText(), /ST36/);
      const needling = locale === "en" ? "Needling" : "针刺";
      const tabs = await findAll("[role=dialog] [role=tab]");
      assert.deepEqual(
        await Promise.all(tabs.map((tab) => tab.getText())),
        locale === "en" ? ["Overview", "Needling", "Safety"] : ["概览", "针刺", "安全"],
      );
      await tabs[1].click();
      assert.equal(await textOf("[role=dialog] [role=tab][aria-selected=true]"), needling);
      await waitForText("[role=tabpanel]", locale === "en" ? /Needling method/ : /刺法/);
      await screenshot(`knowledge-detail-${locale}`);
      await find("[role=dialog] .kn-modal__close").then((button) => button.click());
      assert.equal((await findAll("[role=dialog]")).length, 0);
    });
  }

  journey("the hub's herbs tab searches by meridian alone", current, async () => {
    await openHub("zh");
    await recordRequests();
    await hubTab(1);
    const select = await find(".kn-hub__meridian");
    const options = await select.findElements(By.css("option"));
    assert.equal(await options[0].getText(), "全部经络");
    const meridian = await options[1].getText();
    await options[1].click();
    await find(".kn-search button[type=submit]").then((button) => button.click());
    await app.driver.wait(async () => (await findAll(".kn-hit")).length > 0, 15000, "herb hits");
    const asked = await requests("/herbs/");
    assert.deepEqual(asked, [`/herbs/?${new URLSearchParams({ meridian })}`]);
    assert.ok((await findAll(".kn-hit")).length <= 10);

    // Formulas: no meridian selector, and a blank search does nothing.
    await hubTab(2);
    assert.equal((await findAll(".kn-hub__meridian")).length, 0);
    await find(".kn-search button[type=submit]").then((button) => button.click());
    assert.deepEqual(await requests("/formulas/"), []);
    assert.match(await textOf(".kn-examples"), /小柴胡汤/);
    await setLanguage("en");
  });

  for (const locale of ["en", "zh"]) {
    journey(`in ${locale}, comparing 小柴胡汤 with 大柴胡汤 shows their shared herbs`, current, async () => {
      await navigateInPage("/formulas");
      await find(".kn-tab-buttons");
      await setLanguage(locale);
      await (await findAll(".kn-tab-buttons button"))[1].click();
      const compare = await find(".kn-compare__button");
      assert.equal(await compare.isEnabled(), false);
      const fields = await findAll(".kn-compare__field input");
      await fields[0].sendKeys(" 小柴胡汤 ");
      await fields[1].sendKeys("大柴胡汤");
      await compare.click();
      const shared = await find("[data-testid=shared-herbs]");
      await waitForText("[data-testid=shared-herbs]", /柴胡/);
      assert.match(await shared.getText(), locale === "en" ? /Shared herbs/ : /共有药物/);
      assert.match(await textOf("[data-testid=comparison]"), locale === "en" ? /Key differentiator/ : /鉴别要点/);
      await screenshot(`knowledge-compare-${locale}`);
      // Browse keeps its list and Compare its result across a switch.
      await (await findAll(".kn-tab-buttons button"))[0].click();
      await (await findAll(".kn-tab-buttons button"))[1].click();
      assert.ok(await find("[data-testid=shared-herbs]").then((e) => e.isDisplayed()));
    });
  }

  journey("the classics screen searches and opens a passage", current, async () => {
    await navigateInPage("/classics");
    // The screen's code loads on first visit, so its heading arrives a moment after the path.
    await waitForText("h1", /^古籍语义检索$/);
    await (await findAll(".kn-examples .kn-chip"))[2].click();
    await waitForText(".kn-relevance__label", /^\d+%$/);
    const cards = await findAll(".kn-card");
    await cards[0].click();
    await waitForText(".kn-card[aria-expanded=true]", /现代解读：/);
    await screenshot("knowledge-classics");
  });
});
