// Signing in for journeys: a fresh account registered on the stand-in cloud, then signed in
// through the real sign-in screen of the app.

import { By, until } from "selenium-webdriver";

let counter = 0;

/** A new account's particulars; the address is unique across runs and journeys. */
export function freshAccount(name = "Lan Wei") {
  counter += 1;
  return { name, email: `e2e-${process.pid}-${Date.now()}-${counter}@example.com`, password: "jade-pulse-42" };
}

/** Calls the stand-in cloud directly, as the app would; answers {status, body}. */
export async function cloudRequest(app, method, path, { body, token } = {}) {
  const response = await fetch(app.cloud.apiBaseUrl + path, {
    method,
    headers: { "Content-Type": "application/json", ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : null };
}

export async function waitForPath(driver, path, timeout = 15000) {
  await driver.wait(async () => new URL(await driver.getCurrentUrl()).pathname === path, timeout, `path ${path}`);
}

/**
 * Follows a link of the layout to `path`. Right after a start the layout may still be settling
 * (the user's record arriving redraws the top bar), and a click that lands on a link being
 * replaced is lost, so the click is repeated until the address changes.
 */
export async function followLink(driver, css, path, timeout = 15000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    try {
      await (await driver.wait(until.elementLocated(By.css(css)), 5000)).click();
      await waitForPath(driver, path, 2000);
      return;
    } catch (error) {
      if (Date.now() > deadline) throw error;
    }
  }
}

/** Types into a field of the sign-in screen, replacing what it held. */
export async function fill(driver, css, value) {
  const field = await driver.wait(until.elementLocated(By.css(css)), 10000);
  await field.clear();
  await field.sendKeys(value);
}

/**
 * Registers a fresh account on the stand-in, signs in with it through the sign-in screen and
 * waits for the patient list (or `landing`: a new clinic led to its settings). Returns the account.
 */
export async function signIn(app, account = freshAccount(), landing = "/patients") {
  const registered = await cloudRequest(app, "POST", "/auth/register", { body: account });
  if (registered.status !== 201) throw new Error(`registration failed: ${JSON.stringify(registered)}`);
  const { driver } = app;
  await driver.get("velmora://localhost/login");
  await driver.wait(until.elementLocated(By.css("[data-testid=login-form]")), 10000);
  await fill(driver, "input[name=email]", account.email);
  await fill(driver, "input[name=password]", account.password);
  await driver.findElement(By.css("button[type=submit]")).click();
  await waitForPath(driver, landing);
  return account;
}
