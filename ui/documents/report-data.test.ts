import { afterEach, describe, expect, it, vi } from "vitest";
import { failure, installFakeCloud } from "../testing/fake-cloud-fetch";
import { findPlan } from "./report-data";

const plan = { id: "plan-1", name: "Choice POS", insurer_id: "aetna", insurer_name: "Aetna" };

afterEach(() => vi.unstubAllGlobals());

describe("findPlan", () => {
  const cloud = () =>
    installFakeCloud({
      "GET /insurers/plans/plan-1": () => plan,
      "GET /insurers/aetna": () => ({ id: "aetna", name: "Aetna Inc.", plans: [plan] }),
      "GET /insurers/gone": () => failure(404, "Insurer not found"),
    });

  it.each([
    ["the visit's plan", { insurance_plan_id: "plan-1", insurer_id: "gone" }, false, plan, 1],
    ["the visit's insurer's first plan", { insurance_plan_id: null, insurer_id: "aetna" }, false, plan, 1],
    ["none when the look-up fails", { insurance_plan_id: null, insurer_id: "gone" }, false, null, 1],
    ["none, asking nothing, offline", { insurance_plan_id: "plan-1", insurer_id: "aetna" }, true, null, 0],
  ])("gives %s", async (_, visit, offline, expected, asked) => {
    const fake = cloud();
    expect(await findPlan(visit, offline)).toEqual(expected);
    expect(fake.requests).toHaveLength(asked);
  });
});
