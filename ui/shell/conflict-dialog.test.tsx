import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { EditConflict } from "../host/conflict";
import { localisation } from "../i18n/i18n";
import { entryTime } from "../lib/audit-text";
import { ConflictDialog } from "./conflict-dialog";

const conflict: EditConflict = {
  kind: "patient",
  id: "p-1",
  version: 3,
  changed_by: "front_desk",
  changed_at: "2026-03-04T15:26:07.123+00:00",
  fields: [
    { field: "phone", base: "555-0100", saved: "555-0199", yours: "555-0142" },
    { field: "address", base: null, saved: '{"street":"2 Elm"}', yours: null },
  ],
};

afterEach(() => {
  cleanup();
  act(() => localisation().setLocale("en"));
});

const block = (name: string) => within(screen.getByRole("region", { name }));

describe("ConflictDialog", () => {
  it("shows each field with the practitioner's value and the one saved meanwhile, by whom and when", () => {
    const show = (field: string, value: string | null) => (field === "address" && value ? "2 Elm" : (value ?? ""));
    render(<ConflictDialog conflict={conflict} show={show} onResolve={vi.fn()} onClose={vi.fn()} />);
    expect(screen.getByRole("alertdialog").getAttribute("aria-label")).toBe("Changed on another computer");
    const phone = block("Phone");
    expect(phone.getByText("Yours").nextElementSibling?.textContent).toBe("555-0142");
    const savedBy = `Saved meanwhile by front_desk at ${entryTime(conflict.changed_at!)}`;
    expect(phone.getByText(savedBy).nextElementSibling?.textContent).toBe("555-0199");
    const address = block("Address");
    expect(address.getByText("Yours").nextElementSibling?.textContent).toBe("(empty)");
    expect(address.getByText(savedBy).nextElementSibling?.textContent).toBe("2 Elm");
  });

  it("answers once every field has a choice, with the choice of each", () => {
    const onResolve = vi.fn();
    render(<ConflictDialog conflict={conflict} onResolve={onResolve} onClose={vi.fn()} />);
    fireEvent.click(block("Phone").getByRole("button", { name: "Take theirs" }));
    fireEvent.click(block("Phone").getByRole("button", { name: "Keep mine" }));
    expect(block("Phone").getByRole("button", { name: "Keep mine" }).getAttribute("aria-pressed")).toBe("true");
    expect(onResolve).not.toHaveBeenCalled();
    fireEvent.click(block("Address").getByRole("button", { name: "Take theirs" }));
    expect(onResolve).toHaveBeenCalledTimes(1);
    expect(onResolve).toHaveBeenCalledWith({ phone: "mine", address: "theirs" });
  });

  it("closes on Escape without an answer", () => {
    const onResolve = vi.fn();
    const onClose = vi.fn();
    render(<ConflictDialog conflict={conflict} onResolve={onResolve} onClose={onClose} />);
    fireEvent.keyDown(screen.getByRole("alertdialog"), { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onResolve).not.toHaveBeenCalled();
  });

  it("speaks Chinese, and names another computer when the report says nobody", () => {
    act(() => localisation().setLocale("zh"));
    render(
      <ConflictDialog
        conflict={{ ...conflict, changed_by: null, changed_at: null, fields: [conflict.fields[0]] }}
        onResolve={vi.fn()}
        onClose={vi.fn()}
      />,
    );
    const phone = block("电话");
    expect(phone.getByText("您的")).toBeTruthy();
    expect(phone.getByText("其他电脑 于 — 保存")).toBeTruthy();
    expect(phone.getByRole("button", { name: "保留我的" })).toBeTruthy();
    expect(phone.getByRole("button", { name: "采用对方的" })).toBeTruthy();
  });
});
