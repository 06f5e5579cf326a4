import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { BreadcrumbBar } from "./breadcrumb-bar";
import { BreadcrumbProvider, type BreadcrumbItem, useBreadcrumb, useSetBreadcrumb } from "./breadcrumbs";
import { Card } from "./card";
import { ConfirmDialog } from "./confirm-dialog";
import { PatientAvatar } from "./patient-avatar";
import { MemoryRouter } from "react-router-dom";

afterEach(cleanup);

describe("Card", () => {
  it("shows the title and action in the head, coloured by the accent", () => {
    const { container } = render(
      <Card accent="seal" title="Plan" action={<button>Edit</button>}>
        body
      </Card>,
    );
    expect(container.firstElementChild!.className).toBe("card card--normal card--seal");
    expect(screen.getByRole("heading").textContent).toBe("Plan");
    expect(screen.getByRole("button").textContent).toBe("Edit");
  });

  it("draws no head without title or action", () => {
    const { container } = render(<Card padding="none">body</Card>);
    expect(container.querySelector(".card__head")).toBeNull();
    expect(container.firstElementChild!.className).toBe("card card--none");
  });
});

describe("ConfirmDialog", () => {
  it.each([
    [true, "btn btn--danger"],
    [false, "btn btn--seal"],
  ])("with danger %s confirms with %s and cancels from the backdrop only", (danger, confirmClass) => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    render(<ConfirmDialog message="Delete this visit?" danger={danger} onConfirm={onConfirm} onCancel={onCancel} />);
    fireEvent.click(screen.getByText("Delete this visit?"));
    expect(onCancel).not.toHaveBeenCalled();
    const confirm = screen.getByText("Confirm");
    expect(confirm.className).toBe(confirmClass);
    fireEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByTestId("dialog-backdrop"));
    fireEvent.click(screen.getByText("Cancel"));
    expect(onCancel).toHaveBeenCalledTimes(2);
  });
});

describe("PatientAvatar", () => {
  it.each(["male", "female"])("shows the stock picture for %s", (gender) => {
    const { container } = render(<PatientAvatar gender={gender} name="Lan" />);
    expect(container.querySelector("svg")?.dataset.picture).toBe(gender);
    expect(screen.queryByTestId("avatar-initial")).toBeNull();
  });

  it.each([
    ["other", "李兰", 50, "李", "20px"],
    [null, "Diana", 40, "D", "16px"],
    [undefined, "", 40, "?", "16px"],
    ["unknown", null, 40, "?", "16px"],
  ])("with gender %s and name %j shows %s at 40%% of the size", (gender, name, size, initial, font) => {
    render(<PatientAvatar gender={gender} name={name} size={size} />);
    const avatar = screen.getByTestId("avatar-initial");
    expect(avatar.textContent).toBe(initial);
    expect(avatar.style.fontSize).toBe(font);
    expect(avatar.style.width).toBe(`${size}px`);
  });
});

describe("breadcrumb service", () => {
  function Screen({ items }: { items: BreadcrumbItem[] }) {
    useSetBreadcrumb(items);
    return null;
  }
  const renders: BreadcrumbItem[][] = [];
  function Watch() {
    renders.push(useBreadcrumb().breadcrumb);
    return null;
  }
  const tree = (screenShown: boolean, items: BreadcrumbItem[]) => (
    <MemoryRouter>
      <BreadcrumbProvider>
        <BreadcrumbBar />
        <Watch />
        {screenShown && <Screen items={items} />}
      </BreadcrumbProvider>
    </MemoryRouter>
  );

  it("shows the declared trail, follows changes of content only, and empties when the screen leaves", () => {
    const trail = [{ label: "Patients", to: "/patients" }, { label: "Lan Wei", to: "/patients/detail?id=p1" }, { label: "Visit" }];
    const { rerender, container } = render(tree(true, trail));
    const bar = container.querySelector(".breadcrumb-bar")!;
    expect(bar.textContent).toBe("Patients/Lan Wei/Visit");
    expect([...bar.querySelectorAll("a")].map((a) => a.getAttribute("href"))).toEqual(["/patients", "/patients/detail?id=p1"]);
    expect(bar.lastElementChild!.className).toBe("breadcrumb-bar__current");

    const seen = renders.length;
    rerender(tree(true, trail.map((item) => ({ ...item }))));
    expect(renders.slice(seen).every((b) => b === renders[seen - 1])).toBe(true);

    rerender(tree(true, [{ label: "Settings" }]));
    expect(container.querySelector(".breadcrumb-bar")!.textContent).toBe("Settings");
    rerender(tree(false, []));
    expect(container.querySelector(".breadcrumb-bar")).toBeNull();
  });
});
