import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import type { ClassicPassage } from "../cloud/types";
import { type CloudAnswer, type FakeCloud, failure, heldAnswer, installFakeCloud } from "../testing/fake-cloud-fetch";
import { ClassicsScreen } from "./classics-screen";

let cloud: FakeCloud | undefined;
afterEach(() => {
  cleanup();
  cloud?.restore();
});

const hit = (source_name: string, relevance_score: number, modern_interpretation = ""): ClassicPassage => ({
  source_name,
  chapter: "第一",
  text_excerpt: `${source_name}之文\n第二行`,
  relevance_score,
  modern_interpretation,
});

function classics(answer: CloudAnswer) {
  cloud = installFakeCloud({ "GET /classics/search": answer });
  render(<ClassicsScreen />);
}
const type = (text: string) => fireEvent.change(screen.getByRole("searchbox"), { target: { value: text } });
const button = () => screen.getByRole("button", { name: /^搜索/ }) as HTMLButtonElement;

describe("ClassicsScreen", () => {
  it("refuses blank text and sends other text as typed", async () => {
    const held = heldAnswer<ClassicPassage[]>();
    classics(() => held.promise);
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual([
      "搜索",
      "心悸失眠阴虚",
      "咳嗽风寒",
      "肝郁气滞",
      "脾虚湿盛",
      "温病营血",
    ]);
    type("   ");
    expect(button().disabled).toBe(true);
    fireEvent.submit(button().closest("form")!);
    expect(cloud!.requests).toEqual([]);

    type(" 肝郁 ");
    fireEvent.click(button());
    expect(button().textContent).toBe("搜索中...");
    expect(button().disabled).toBe(true);
    expect(cloud!.requests[0].query).toBe("q=+%E8%82%9D%E9%83%81+&limit=10");
    await act(async () => held.release([]));
    expect(screen.getByText("未找到相关结果")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "咳嗽风寒" })).toBeNull();
  });

  it("shows relevance and opens one card at a time", async () => {
    classics(() => [hit("素问", 0.834, "现代的解读"), hit("灵枢", 0.5)]);
    fireEvent.click(screen.getByRole("button", { name: "咳嗽风寒" }));
    expect((screen.getByRole("searchbox") as HTMLInputElement).value).toBe("咳嗽风寒");
    expect(await screen.findByText("83%")).toBeTruthy();
    expect((document.querySelector(".kn-relevance__fill") as HTMLElement).style.width).toBe("83.4%");
    const [first, second] = screen.getAllByRole("button", { expanded: false });
    expect(first.textContent).toContain("素问之文\n第二行");

    fireEvent.click(first);
    expect(screen.getByText("现代解读：")).toBeTruthy();
    fireEvent.click(second);
    expect(screen.queryByText("现代解读：")).toBeNull();
    expect(screen.getAllByRole("button", { expanded: true })).toEqual([second]);
  });

  it.each([
    [() => failure(502, "检索服务不可用"), "检索服务不可用"],
    // A failed connection says so plainly, not with the engine's words or none.
    [() => Promise.reject(new TypeError("")), "Cannot reach the Velmora service. Check the internet connection."],
  ])("empties the list on failure %# and shows the message", async (failing, shown) => {
    let answer: CloudAnswer = () => [hit("素问", 0.9)];
    classics((request) => answer(request));
    type("阴阳");
    fireEvent.click(button());
    await screen.findByText("《素问》");
    answer = failing;
    fireEvent.click(button());
    expect(await screen.findByText(shown)).toBeTruthy();
    expect(screen.queryByText("《素问》")).toBeNull();
    expect(screen.queryByText("未找到相关结果")).toBeNull();
  });
});
