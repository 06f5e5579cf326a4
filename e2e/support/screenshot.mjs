// Screenshots for journeys: the X display is captured rather than WebDriver's own screenshot,
// which can wait forever on a page that WebKit draws without compositing, as under Xvfb.

import { execFile } from "node:child_process";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
export const artifacts = new URL("../artifacts/", import.meta.url).pathname;

/** Saves the whole display as e2e/artifacts/<name>.png. */
export async function screenshot(name) {
  await mkdir(artifacts, { recursive: true });
  await run("import", ["-window", "root", join(artifacts, `${name}.png`)], { timeout: 10000 });
}

/** Saves the display once the page has had a frame to draw its last change. */
export async function screenshotAfterFrame(driver, name) {
  await driver.sleep(300);
  await screenshot(name);
}
