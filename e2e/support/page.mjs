// Small helpers for driving the window that most journeys need: local dates, clicks on elements
// scrolled into view, the language switch and typed-in values.

import { By, until } from "selenium-webdriver";

/** The local calendar date `days` from today, as the interface counts dates. */
export function localDate(days = 0) {
  const d = new Date();
  d.setDate(d.getDate() + days);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

/** Scrolls an element into the middle of the view and clicks it there. */
export async function press(driver, element) {
  await driver.executeScript(`arguments[0].scrollIntoView({ block: "center" }); arguments[0].click();`, element);
}

/** Switches the interface language with the top bar's button titled "English" or "简体中文". */
export async function setLanguage(driver, title) {
  await press(driver, await driver.wait(until.elementLocated(By.css(`.top-bar [title='${title}']`)), 15000));
}

/** Scrolls the element `css` names into the middle of the view and waits two frames, so a screenshot shows it. */
export async function showElement(driver, css) {
  await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     document.querySelector(arguments[0]).scrollIntoView({ block: "center" });
     requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
    css,
  );
}

/** Sets an input's or text area's value the way typing would (for fields WebDriver types into unreliably). */
export async function enter(driver, element, value) {
  await driver.executeScript(
    `const [field, value] = arguments;
     const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(prototype, "value").set.call(field, value);
     field.dispatchEvent(new Event("input", { bubbles: true }));`,
    element,
    value,
  );
}

/**
 * Look-ups that wait up to 15 s on the window of `current()` (the journey's app): an element by
 * CSS, an element by its whole text, the page's text read in one script while the page may still
 * be redrawing, and a wait for a text to show.
 */
export function lookups(current) {
  const driver = () => current().driver;
  const pageText = (css = "body") => driver().executeScript(`return document.querySelector(arguments[0])?.innerText ?? ""`, css);
  return {
    find: (css) => driver().wait(until.elementLocated(By.css(css)), 15000),
    byText: (tag, text) => driver().wait(until.elementLocated(By.xpath(`//${tag}[normalize-space()='${text}']`)), 15000),
    pageText,
    waitForText: (text, css = "body") =>
      driver().wait(async () => (await pageText(css).catch(() => "")).includes(text), 15000, `"${text}" shown in ${css}`),
  };
}

/** Moves the page to `path` through the router (by way of /patients), without loading it again. */
export async function navigateInPage(driver, path) {
  await driver.executeScript(
    `for (const to of ["/patients", arguments[0]]) {
       history.pushState(null, "", to);
       dispatchEvent(new PopStateEvent("popstate"));
     }`,
    path,
  );
}

/**
 * Opens `path` on a screen drawn afresh, by way of the patient list: a navigation draws the new
 * screen only once it is ready, and until then the old one (the same screen, perhaps, with a
 * form open on it) would take clicks and typing meant for the new.
 */
export async function navigateAfresh(driver, path) {
  await navigateInPage(driver, "/patients");
  await driver.wait(until.elementLocated(By.css(".patient-list__count")), 15000);
  await navigateInPage(driver, path);
}

/** Types into the field named `name` as a person would, replacing what it held. */
export async function typeInto(driver, name, text) {
  const field = await driver.wait(until.elementLocated(By.css(`[name="${name}"]`)), 15000);
  await field.clear();
  await field.sendKeys(text);
}
