import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import type { Acupoint } from "../cloud/types";
import { localisation } from "../i18n/i18n";
import { type FakeCloud, failure, installFakeCloud } from "../testing/fake-cloud-fetch";
import { AcupointsScreen } from "./acupoints-screen";

let cloud: FakeCloud | undefined;
afterEach(() => {
  cleanup();
  cloud?.restore();
  act(() => localisation().setLocale("en"));
});

const zusanli: Acupoint = {
  id: "st36",
  name_cn: "足三里",
  name_en: "Leg Three Miles",
  code: "ST36",
  meridian: "胃经",
  meridian_en: "Stomach",
  category: "合穴",
  category_en: "",
  location_desc: "犊鼻下3寸",
  location_desc_en: "3 cun below ST35",
  indications: "胃痛",
  actions: ["健脾和胃", "扶正培元"],
  actions_en: ["Strengthen the spleen", "Support the upright"],
  combinations: ["中脘", "内关"],
};

describe("AcupointsScreen", () => {
  it.each([
    ["en", "lang=en"],
    ["zh", "lang=zh"],
  ] as const)("in %s opens asking with only %s, and lists meridians", async (locale, query) => {
    cloud = installFakeCloud({ "GET /acupoints/": () => [zusanli], "GET /acupoints/meridians/list": () => ["胃经", "脾经"] });
    act(() => localisation().setLocale(locale));
    render(<AcupointsScreen />);
    expect(screen.getByRole("heading").textContent).toBe("Acupoints / 穴位");
    await screen.findByText("ST36");
    expect(cloud.requests.map((r) => `${r.path}?${r.query}`)).toEqual([`/acupoints/?${query}`, "/acupoints/meridians/list?null"]);
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["All meridians", "胃经", "脾经"]);
  });

  it("searches by text and meridian, with the language last", async () => {
    cloud = installFakeCloud({ "GET /acupoints/": () => [zusanli], "GET /acupoints/meridians/list": () => ["胃经"] });
    render(<AcupointsScreen />);
    await screen.findByRole("option", { name: "胃经" });
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "胃经" } });
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "ST 36" } });
    fireEvent.click(screen.getByRole("button", { name: "Search" }));
    await screen.findByText("ST36");
    expect(cloud.requests.at(-1)!.query).toBe("q=ST+36&meridian=%E8%83%83%E7%BB%8F&lang=en");
  });

  it("keeps only All meridians when the meridian list fails", async () => {
    cloud = installFakeCloud({ "GET /acupoints/": () => [], "GET /acupoints/meridians/list": () => failure(500) });
    render(<AcupointsScreen />);
    expect(await screen.findByText("No results")).toBeTruthy();
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["All meridians"]);
  });

  it.each([
    [
      "en",
      ["Stomach", "合穴", "Location: 3 cun below ST35", "Indications: 胃痛"],
      ["Actions: Strengthen the spleen; Support the upright", "Combinations: 中脘、内关"],
    ],
    ["zh", ["胃经", "合穴", "定位：犊鼻下3寸", "主治：胃痛"], ["功效：健脾和胃、扶正培元", "配穴：中脘、内关"]],
  ] as const)("draws the card in %s by the language-variant rule", async (locale, card, expanded) => {
    cloud = installFakeCloud({ "GET /acupoints/": () => [zusanli], "GET /acupoints/meridians/list": () => [] });
    act(() => localisation().setLocale(locale));
    render(<AcupointsScreen />);
    const article = await screen.findByRole("button", { expanded: false });
    for (const text of card) expect(within(article).getByText((_, el) => el?.textContent === text)).toBeTruthy();
    fireEvent.click(article);
    for (const text of expanded) expect(within(article).getByText((_, el) => el?.textContent === text)).toBeTruthy();
  });
});
