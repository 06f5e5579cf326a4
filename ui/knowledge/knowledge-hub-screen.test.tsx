import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import type { ClassicPassage, Herb } from "../cloud/types";
import { localisation } from "../i18n/i18n";
import { type CloudAnswer, type FakeCloud, failure, installFakeCloud } from "../testing/fake-cloud-fetch";
import { KnowledgeHubScreen } from "./knowledge-hub-screen";

let cloud: FakeCloud | undefined;
afterEach(() => {
  cleanup();
  cloud?.restore();
  act(() => localisation().setLocale("en"));
});

const herbs: Herb[] = Array.from({ length: 25 }, (_, i) => ({ id: `h${i}`, name_cn: `药${i}`, name_en: `Herb ${i}` }));
const passage: ClassicPassage = {
  source_name: "素问",
  chapter: "阴阳应象大论",
  text_excerpt: "天地  之\n道",
  relevance_score: 0.8,
  modern_interpretation: "天地的规律",
  modern_interpretation_en: "The way of heaven and earth",
};

function hub(routes: Record<string, CloudAnswer> = {}) {
  cloud = installFakeCloud({ "GET /acupoints/meridians/list": () => ["胃经", "脾经"], ...routes });
  render(<KnowledgeHubScreen />);
}
const tab = (name: string) => fireEvent.click(screen.getByRole("tab", { name }));
const type = (text: string) => fireEvent.change(screen.getByRole("searchbox"), { target: { value: text } });
const submit = () => fireEvent.click(screen.getByRole("button", { name: "Search" }));
const searches = () => cloud!.requests.filter((r) => r.path !== "/acupoints/meridians/list");

describe("KnowledgeHubScreen", () => {
  it("opens on acupoints with the examples, the focus in the field and the meridian selector", async () => {
    hub();
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Acupoints");
    expect(document.activeElement).toBe(screen.getByRole("searchbox"));
    expect(screen.getByText("Try:", { exact: false }).parentElement!.textContent).toBe("Try: ST36LI4LR3SP6");
    expect(await screen.findByRole("option", { name: "All meridians" })).toBeTruthy();
  });

  it("searches herbs by meridian alone and shows the first ten hits", async () => {
    hub({ "GET /herbs/": () => herbs });
    tab("Herbs");
    fireEvent.change(await screen.findByRole("combobox"), { target: { value: "脾经" } });
    submit();
    expect(screen.getByText("Loading...")).toBeTruthy();
    await screen.findByText("Herb 0");
    expect(searches().map((r) => r.query)).toEqual(["meridian=%E8%84%BE%E7%BB%8F"]);
    expect(screen.getAllByRole("button", { name: /Herb \d+/ })).toHaveLength(10);
  });

  it("does nothing on blank formula and classics searches, and hides the selector there", async () => {
    hub();
    await screen.findByRole("combobox");
    tab("Formulas");
    expect(screen.queryByRole("combobox")).toBeNull();
    submit();
    tab("Classics");
    type("   ");
    submit();
    expect(searches()).toEqual([]);
    expect(screen.getByText("Try:", { exact: false })).toBeTruthy();
  });

  it("trims the text, clears everything on a change of tab and searches an example chip", async () => {
    hub({ "GET /acupoints/": () => [{ id: "p", name_cn: "合谷", code: "LI4" }], "GET /formulas/": () => [] });
    type("  合谷 ");
    submit();
    expect(await screen.findByText("LI4")).toBeTruthy();
    tab("Formulas");
    expect((screen.getByRole("searchbox") as HTMLInputElement).value).toBe("");
    expect(screen.queryByText("LI4")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Four Gentlemen" }));
    expect(await screen.findByText("No results")).toBeTruthy();
    expect(searches().map((r) => `${r.path}?${r.query}`)).toEqual([
      "/acupoints/?q=%E5%90%88%E8%B0%B7",
      "/formulas/?q=Four+Gentlemen",
    ]);
  });

  it("shows a failure above the results and keeps them", async () => {
    let answer: CloudAnswer = () => [{ id: "p", name_cn: "合谷", code: "LI4" }];
    hub({ "GET /acupoints/": (request) => answer(request) });
    type("LI4");
    submit();
    await screen.findByText("LI4");
    answer = () => failure(503, "Reference offline");
    submit();
    expect(await screen.findByText("Reference offline")).toBeTruthy();
    expect(screen.getByText("LI4")).toBeTruthy();
  });

  it("opens the detail dialog with the Chinese name of a hit", async () => {
    hub({
      "GET /acupoints/": ({ params }) =>
        params.get("q") === "LI4" ? [{ id: "p", name_cn: "合谷", name_en: "Union Valley", code: "LI4" }] : [{ id: "p", name_cn: "合谷", code: "LI4", needling_depth: "0.5–1 cun" }],
    });
    type("LI4");
    submit();
    fireEvent.click(await screen.findByRole("button", { name: /Union Valley/ }));
    expect(await screen.findByRole("dialog", { name: "合谷" })).toBeTruthy();
    expect(cloud!.requests.at(-1)!.query).toBe("q=%E5%90%88%E8%B0%B7");
  });

  it("shows passages normalised and clipped, and the whole passage in its dialog", async () => {
    const long = { ...passage, text_excerpt: `${"甲".repeat(150)}\n${"乙".repeat(100)}` };
    hub({ "GET /classics/search": () => [passage, long] });
    tab("Classics");
    type(" 阴阳 ");
    submit();
    expect(await screen.findByText('"天地 之道"')).toBeTruthy();
    expect(screen.getByText(`"${"甲".repeat(150)}${"乙".repeat(50)}..."`)).toBeTruthy();
    expect(searches()[0].query).toBe("q=%E9%98%B4%E9%98%B3&limit=10");

    fireEvent.click(screen.getByText('"天地 之道"'));
    const dialog = screen.getByRole("dialog", { name: "《素问》" });
    expect(dialog.textContent).toContain("阴阳应象大论");
    expect(dialog.textContent).toContain("Excerpt天地 之道");
    expect(dialog.textContent).toContain("Modern interpretationThe way of heaven and earth");
    fireEvent.click(screen.getByTestId("dialog-backdrop"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
