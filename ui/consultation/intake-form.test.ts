import { describe, expect, it } from "vitest";

import {
  addSymptom,
  moistureFor,
  newIntakeForm,
  toggleQuality,
  toggleZone,
  withInsurer,
  withMoistureSlider,
} from "./intake-form";

describe("moisture", () => {
  it.each([
    [0, "燥"],
    [34, "燥"],
    [35, "适中"],
    [50, "适中"],
    [65, "适中"],
    [66, "润"],
    [100, "润"],
  ])("slider %i reads %s", (slider, moisture) => {
    expect(moistureFor(slider)).toBe(moisture);
    expect(withMoistureSlider(newIntakeForm("2025-03-03"), slider).tongue.moisture).toBe(moisture);
  });

  it("is normal on a fresh form, before the slider is touched", () => {
    const form = newIntakeForm("2025-03-03");
    expect(form.moistureSlider).toBe(50);
    expect(form.tongue.moisture).toBe("适中");
  });
});

describe("pulse quality chips", () => {
  it("append in the order chosen and leave when chosen again", () => {
    const wiry = toggleQuality("", "弦");
    const wiryThin = toggleQuality(wiry, "细");
    expect(wiryThin).toBe("弦,细");
    expect(toggleQuality(wiryThin, "弦")).toBe("细");
    expect(toggleQuality("细", "细")).toBe("");
  });
});

describe("tongue zones", () => {
  it("toggle between empty and abnormal; both side regions share one flag", () => {
    const form = newIntakeForm("2025-03-03");
    const leftSide = toggleZone(form.zones, "sides");
    expect(leftSide.sides).toBe("abnormal");
    const rightSide = toggleZone(leftSide, "sides");
    expect(rightSide).toEqual({ tip: "", center: "", root: "", sides: "" });
  });
});

describe("symptoms", () => {
  it("keeps repeats, trims entries and refuses blank ones", () => {
    let list = addSymptom([], "  insomnia ");
    list = addSymptom(list, "insomnia");
    list = addSymptom(list, "   ");
    expect(list).toEqual(["insomnia", "insomnia"]);
  });
});

describe("insurer", () => {
  it("a change of insurer clears the chosen plan", () => {
    const form = { ...newIntakeForm("2025-03-03"), insurerId: "aetna", planId: "aetna-ppo" };
    expect(withInsurer(form, "cigna")).toMatchObject({ insurerId: "cigna", planId: "" });
    expect(withInsurer(form, "")).toMatchObject({ insurerId: "", planId: "" });
  });
});
