// The accessibility check of the journeys: axe-core (WCAG 2.0 and 2.1, levels A and AA) run on
// the screen the window shows. A serious or critical finding fails the journey.

import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";

const axeSource = readFile(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

/** The serious and critical findings on the current screen, one line each. */
export async function accessibilityFaults(driver) {
  // Evaluated by the driver, not added as a script element, which the page's policy refuses.
  await driver.executeScript(`if (!window.axe) { ${await axeSource}\n }`);
  const violations = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] } })
       .then((result) => done(result.violations.map((v) => ({
         id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => n.target.join(" ")) }))),
             (error) => done([{ id: "axe", impact: "critical", help: String(error), nodes: [] }]));`,
  );
  return violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id} (${v.impact}): ${v.help} — ${v.nodes.join(", ")}`);
}

/** Fails with the findings when the current screen has any serious or critical one. */
export async function assertAccessible(driver, where) {
  const faults = await accessibilityFaults(driver);
  if (faults.length) throw new Error(`accessibility faults on ${where}:\n  ${faults.join("\n  ")}`);
}
