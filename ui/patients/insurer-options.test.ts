import { describe, expect, it } from "vitest";

import type { InsurancePlan, Insurer } from "../cloud/types";
import { insurerLabel, planLabel } from "./insurer-options";

describe("directory labels", () => {
  it.each([
    [{ id: "a", name: "Aetna", region: "CA" }, "Aetna (CA)"],
    [{ id: "a", name: "Aetna", region: "" }, "Aetna"],
    [{ id: "a", name: "Aetna" }, "Aetna"],
  ] as [Insurer, string][])("insurer %j reads %s", (insurer, label) => {
    expect(insurerLabel(insurer)).toBe(label);
  });

  it.each([
    [{ name: "Choice Plus", plan_type: "PPO" }, "Choice Plus (PPO)"],
    [{ name: "Choice Plus" }, "Choice Plus"],
  ])("plan %j reads %s", (plan, label) => {
    expect(planLabel(plan as InsurancePlan)).toBe(label);
  });
});
