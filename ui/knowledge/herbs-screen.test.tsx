import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import type { Herb } from "../cloud/types";
import { localisation } from "../i18n/i18n";
import { type FakeCloud, failure, heldAnswer, installFakeCloud } from "../testing/fake-cloud-fetch";
import { HerbsScreen } from "./herbs-screen";

let cloud: FakeCloud | undefined;
afterEach(() => {
  cleanup();
  cloud?.restore();
  act(() => localisation().setLocale("en"));
});

const herbs: Herb[] = [
  {
    id: "h1",
    name_cn: "黄芪",
    name_en: "Astragalus",
    pinyin: "Huangqi",
    meridians: "脾经、肺经",
    properties: "甘，微温",
    functions: "补气升阳",
    dosage_range: "9–30 g",
    contraindications: "表实邪盛者忌用",
    source_book: "神农本草经",
  },
  { id: "h2", name_cn: "人参", pinyin: "Renshen", properties: "甘、微苦，微温" },
];

const search = (text: string) => {
  fireEvent.change(screen.getByRole("searchbox"), { target: { value: text } });
  fireEvent.click(screen.getByRole("button", { name: "Search" }));
};

describe("HerbsScreen", () => {
  it("opens on the unfiltered list and sends later texts as typed", async () => {
    cloud = installFakeCloud({ "GET /herbs/": () => herbs });
    render(<HerbsScreen />);
    expect(screen.getByRole("heading").textContent).toBe("Herbs / 本草");
    expect(await screen.findByText("Astragalus")).toBeTruthy();

    search("  ");
    await screen.findByText("Astragalus");
    search(" 黄 芪");
    await screen.findByText("Astragalus");
    expect(cloud.requests.map((r) => r.query)).toEqual(["", "q=++", "q=+%E9%BB%84+%E8%8A%AA"]);
  });

  it("shows the Chinese name alone when there is no English one, and Chinese first in Chinese", async () => {
    cloud = installFakeCloud({ "GET /herbs/": () => herbs });
    const cards = async () => {
      await screen.findAllByRole("button", { expanded: false });
      return screen.getAllByRole("button", { expanded: false }).map((card) => card.querySelector(".kn-card__names")!.textContent);
    };
    render(<HerbsScreen />);
    expect(await cards()).toEqual(["AstragalusHuangqi黄芪", "人参Renshen"]);
    cleanup();
    act(() => localisation().setLocale("zh"));
    render(<HerbsScreen />);
    expect(screen.getByRole("heading").textContent).toBe("本草 / 中药");
    expect(await cards()).toEqual(["黄芪HuangqiAstragalus", "人参Renshen"]);
  });

  it("keeps at most one card open", async () => {
    cloud = installFakeCloud({ "GET /herbs/": () => herbs });
    render(<HerbsScreen />);
    const [first, second] = await screen.findAllByRole("button", { expanded: false });
    fireEvent.click(first);
    expect(within(first).getByText("9–30 g")).toBeTruthy();
    expect(within(first).getByText("《神农本草经》")).toBeTruthy();
    expect(within(first).getByText("Contraindications：").closest(".kn-caution")).toBeTruthy();
    fireEvent.click(second);
    expect(screen.getAllByRole("button", { expanded: true })).toEqual([second]);
    expect(screen.queryByText("9–30 g")).toBeNull();
    fireEvent.click(second);
    expect(screen.queryAllByRole("button", { expanded: true })).toEqual([]);
  });

  it("shows loading, then no results, and keeps the list when a search fails", async () => {
    const held = heldAnswer<Herb[] | Response>();
    let answer: () => unknown = () => herbs;
    cloud = installFakeCloud({ "GET /herbs/": () => answer() });
    render(<HerbsScreen />);
    await screen.findByText("Astragalus");

    answer = () => held.promise;
    search("x");
    expect(screen.getByText("Loading…")).toBeTruthy();
    await act(async () => held.release(failure(500)));
    expect(screen.queryByText("Loading…")).toBeNull();
    expect(screen.getByText("Astragalus")).toBeTruthy();

    answer = () => [];
    search("nothing");
    expect(await screen.findByText("No results")).toBeTruthy();
  });
});
