import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { Acupoint, Formula } from "../cloud/types";
import { localisation } from "../i18n/i18n";
import { type FakeCloud, failure, heldAnswer, installFakeCloud } from "../testing/fake-cloud-fetch";
import { ReferenceDetailDialog } from "./reference-detail-dialog";

let cloud: FakeCloud | undefined;

afterEach(() => {
  cleanup();
  cloud?.restore();
  act(() => localisation().setLocale("en"));
});

const zusanli: Acupoint = {
  id: "st36",
  name_cn: "足三里",
  name_en: "Zusanli",
  pinyin: "Zúsānlǐ",
  code: "ST36",
  meridian: "胃经",
  meridian_en: "Stomach Meridian",
  needling_method: "直刺",
  needling_method_en: "Perpendicular insertion",
  needling_depth: "1–2 cun",
};
const shousanli: Acupoint = { id: "li10", name_cn: "手三里", code: "LI10" };

describe("ReferenceDetailDialog", () => {
  it("looks the bracketed name up and shows the exact point, opening on Overview", async () => {
    cloud = installFakeCloud({ "GET /acupoints/": () => [shousanli, zusanli] });
    render(<ReferenceDetailDialog kind="acupoint" name="Zusanli (足三里)" onClose={() => {}} />);

    expect(screen.getByText("Loading…")).toBeTruthy();
    expect(await screen.findByRole("heading", { name: "Zusanli" })).toBeTruthy();
    expect(cloud.requests.map((r) => r.query)).toEqual([new URLSearchParams({ q: "足三里" }).toString()]);
    expect(screen.getByText("ST36", { selector: ".kn-pill" })).toBeTruthy();
    expect(screen.getByText("· 足三里")).toBeTruthy();
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Overview");
    expect(screen.getByText("Stomach Meridian")).toBeTruthy();

    fireEvent.click(screen.getByRole("tab", { name: "Needling" }));
    expect(screen.getByText("Perpendicular insertion")).toBeTruthy();
    expect(screen.getByText("1–2 cun")).toBeTruthy();
  });

  it("takes the formula whose name starts the lookup name even when it is not first", async () => {
    const formulas: Formula[] = [
      { id: "d", name_cn: "大柴胡汤", name_en: "Major Bupleurum" },
      { id: "x", name_cn: "小柴胡汤", name_en: "Minor Bupleurum", source: "伤寒论" },
    ];
    cloud = installFakeCloud({ "GET /formulas/": () => formulas });
    act(() => localisation().setLocale("zh"));
    render(<ReferenceDetailDialog kind="formula" name="小柴胡汤加减" onClose={() => {}} />);

    expect(await screen.findByRole("heading", { name: "小柴胡汤" })).toBeTruthy();
    expect(screen.getByRole("tablist").textContent).toBe("概览临床用法");
    expect(screen.getByText("伤寒论")).toBeTruthy();
  });

  it.each([
    ["en", () => [], 'No details found for "人参"'],
    ["zh", () => [], '未找到 "人参" 的详情'],
    ["en", () => failure(503, "Reference service is down"), "Reference service is down"],
    ["en", () => failure(500), "API error: 500"],
  ] as const)("in %s shows the end state %#, with the name as passed in", async (locale, answer, shown) => {
    cloud = installFakeCloud({ "GET /herbs/": answer });
    act(() => localisation().setLocale(locale));
    render(<ReferenceDetailDialog kind="herb" name="Ginseng (人参)" onClose={() => {}} />);

    expect(await screen.findByText(shown)).toBeTruthy();
    expect(screen.getByRole("heading").textContent).toBe("Ginseng (人参)");
    expect(screen.queryByRole("tablist")).toBeNull();
  });

  it("says plainly when the service cannot be reached", async () => {
    cloud = installFakeCloud({ "GET /herbs/": () => Promise.reject(new TypeError("")) });
    render(<ReferenceDetailDialog kind="herb" name="人参" onClose={() => {}} />);
    expect(await screen.findByText("Cannot reach the Velmora service. Check the internet connection.")).toBeTruthy();
  });

  it("drops the answer of a name it no longer shows", async () => {
    const first = heldAnswer<Acupoint[]>();
    cloud = installFakeCloud({
      "GET /acupoints/": ({ params }) => (params.get("q") === "足三里" ? first.promise : [shousanli]),
    });
    const view = render(<ReferenceDetailDialog kind="acupoint" name="足三里" onClose={() => {}} />);
    view.unmount();
    render(<ReferenceDetailDialog kind="acupoint" name="手三里" onClose={() => {}} />);
    expect(await screen.findByRole("heading", { name: "手三里" })).toBeTruthy();

    await act(async () => first.release([zusanli]));
    expect(screen.getByRole("heading").textContent).toBe("手三里");
    expect(screen.queryByText("ST36")).toBeNull();
  });

  it("drops a late answer when its inputs change while it is open", async () => {
    const first = heldAnswer<Acupoint[]>();
    const second = heldAnswer<Acupoint[]>();
    cloud = installFakeCloud({
      "GET /acupoints/": ({ params }) => (params.get("q") === "足三里" ? first.promise : second.promise),
    });
    const view = render(<ReferenceDetailDialog kind="acupoint" name="足三里" onClose={() => {}} />);
    view.rerender(<ReferenceDetailDialog kind="acupoint" name="手三里" onClose={() => {}} />);

    await act(async () => first.release([zusanli]));
    expect(screen.getByText("Loading…")).toBeTruthy();
    await act(async () => second.release([shousanli]));
    expect(screen.getByRole("heading").textContent).toBe("手三里");
  });

  it("closes by its ✕ and by the backdrop, not by a click inside the card", async () => {
    cloud = installFakeCloud({ "GET /herbs/": () => [] });
    const onClose = vi.fn();
    render(<ReferenceDetailDialog kind="herb" name="人参" onClose={onClose} />);
    await screen.findByText(/No details found/);

    fireEvent.click(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "✕" }));
    fireEvent.click(screen.getByTestId("dialog-backdrop"));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
