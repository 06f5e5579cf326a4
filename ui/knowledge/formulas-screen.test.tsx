import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import type { Formula, FormulaComparison } from "../cloud/types";
import { localisation } from "../i18n/i18n";
import { type FakeCloud, failure, heldAnswer, installFakeCloud } from "../testing/fake-cloud-fetch";
import { FormulasScreen } from "./formulas-screen";

let cloud: FakeCloud | undefined;
afterEach(() => {
  cleanup();
  cloud?.restore();
  act(() => localisation().setLocale("en"));
});

const formulas: Formula[] = [
  {
    id: "f1",
    name_cn: "小柴胡汤",
    name_en: "Minor Bupleurum Decoction",
    source: "伤寒论",
    composition: [{ herb: "柴胡", dosage: "24g" }, "生姜 三片", { herb: "大枣" }],
    actions: ["和解少阳", "和胃降逆"],
  },
  { id: "f2", name_cn: "某方", composition: { 柴胡: "24g" } },
];

const comparison: FormulaComparison = {
  key_differentiator: "少阳 vs 少阳阳明",
  indications_a: ["往来寒热"],
  indications_b: ["呕不止"],
  when_to_use_a: "伤寒少阳证",
  when_to_use_b: "少阳阳明合病",
  ingredient_overlap: ["柴胡", "黄芩"],
  similarities: ["Both harmonise shaoyang"],
  differences: ["B purges"],
};

const fields = () => screen.getAllByRole("textbox") as HTMLInputElement[];
const type = (field: HTMLInputElement, value: string) => fireEvent.change(field, { target: { value } });

describe("FormulasScreen", () => {
  it("browses with chips per ingredient and a non-list composition as its JSON", async () => {
    cloud = installFakeCloud({ "GET /formulas/": () => formulas });
    render(<FormulasScreen />);
    await screen.findByText("Minor Bupleurum Decoction");
    expect(cloud.requests[0].query).toBe("");
    expect([...document.querySelectorAll(".kn-chip")].map((chip) => chip.textContent)).toEqual([
      "柴胡 24g",
      "生姜 三片",
      "大枣",
    ]);
    expect(screen.getByText('{"柴胡":"24g"}')).toBeTruthy();
    expect(screen.getByText("和解少阳、和胃降逆")).toBeTruthy();
  });

  it("compares trimmed names, refusing blanks and a second press while running", async () => {
    const held = heldAnswer<FormulaComparison>();
    cloud = installFakeCloud({ "GET /formulas/": () => formulas, "POST /formulas/compare": () => held.promise });
    render(<FormulasScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Compare", pressed: false }));
    const [a, b] = fields();
    const button = screen.getAllByRole("button", { name: "Compare" }).find((el) => el.getAttribute("type") === "submit")!;
    expect(button).toHaveProperty("disabled", true);
    type(a, " 小柴胡汤 ");
    type(b, "   ");
    expect(button).toHaveProperty("disabled", true);
    type(b, "大柴胡汤");
    expect(button).toHaveProperty("disabled", false);

    fireEvent.click(button);
    expect(button.textContent).toBe("Comparing…");
    expect(button).toHaveProperty("disabled", true);
    await act(async () => held.release(comparison));

    const posted = cloud.requests.filter((r) => r.method === "POST");
    expect(posted.map((r) => r.body)).toEqual([{ formula_a: "小柴胡汤", formula_b: "大柴胡汤" }]);
    expect(screen.getByText("少阳 vs 少阳阳明")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "小柴胡汤" })).toBeTruthy();
    expect(screen.getByTestId("shared-herbs").textContent).toBe("Shared herbs柴胡黄芩");

    // The result survives a visit to Browse.
    fireEvent.click(screen.getByRole("button", { name: "Browse" }));
    fireEvent.click(screen.getByRole("button", { name: "Compare", pressed: false }));
    expect(screen.getByText("少阳 vs 少阳阳明")).toBeTruthy();
  });

  it.each([
    [() => failure(404, "Formula not found: 某方"), "Formula not found: 某方"],
    [() => Promise.reject(new TypeError("")), "Cannot reach the Velmora service. Check the internet connection."],
  ])("shows the failure %# in the error panel and no result", async (answer, shown) => {
    cloud = installFakeCloud({ "GET /formulas/": () => [], "POST /formulas/compare": answer });
    render(<FormulasScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Compare", pressed: false }));
    const [a, b] = fields();
    type(a, "某方");
    type(b, "大柴胡汤");
    fireEvent.submit(a.closest("form")!);
    expect(await screen.findByText(shown)).toBeTruthy();
    expect(screen.queryByTestId("comparison")).toBeNull();
  });
});

