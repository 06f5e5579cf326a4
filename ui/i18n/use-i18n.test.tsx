import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { localisation } from "./i18n";
import { useI18n } from "./use-i18n";

function Labels() {
  const { locale, setLocale, t } = useI18n();
  return (
    <div>
      <span data-testid="label">{t("patients.count", { n: 2 })}</span>
      <span data-testid="locale">{locale}</span>
      <button onClick={() => setLocale(locale === "en" ? "zh" : "en")}>switch</button>
    </div>
  );
}

afterEach(() => {
  cleanup();
  act(() => localisation().setLocale("en"));
});

describe("useI18n", () => {
  it("redraws every subscriber in the new language at once", () => {
    render(
      <>
        <Labels />
        <Labels />
      </>,
    );
    expect(screen.getAllByTestId("label").map((n) => n.textContent)).toEqual(["2 patients", "2 patients"]);

    act(() => screen.getAllByRole("button")[0].click());

    expect(screen.getAllByTestId("label").map((n) => n.textContent)).toEqual(["2 位患者", "2 位患者"]);
    expect(screen.getAllByTestId("locale").map((n) => n.textContent)).toEqual(["zh", "zh"]);
    expect(localStorage.getItem("tcm_locale")).toBe("zh");
    expect(document.documentElement.getAttribute("lang")).toBe("zh-CN");
  });

  it("follows a change made outside React", () => {
    render(<Labels />);
    act(() => localisation().setLocale("zh"));
    expect(screen.getByTestId("label").textContent).toBe("2 位患者");
  });
});
