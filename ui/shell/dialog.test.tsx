import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { Dialog } from "./dialog";

afterEach(cleanup);

function Opener({ inner = false }: { inner?: boolean }) {
  const [open, setOpen] = useState(false);
  const [nested, setNested] = useState(false);
  return (
    <>
      <button onClick={() => setOpen(true)}>Open</button>
      {open && (
        <Dialog label="Reschedule" onClose={() => setOpen(false)}>
          <input aria-label="New date" />
          <button onClick={() => setNested(true)}>Cancel appointment</button>
          {inner && nested && (
            <Dialog label="Cancel this appointment?" role="alertdialog" onClose={() => setNested(false)}>
              <button autoFocus>Confirm</button>
            </Dialog>
          )}
        </Dialog>
      )}
    </>
  );
}

describe("Dialog", () => {
  it("names itself, takes focus when it opens and gives it back to the opener when it closes", () => {
    render(<Opener />);
    const opener = screen.getByText("Open");
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole("dialog", { name: "Reschedule" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(document.activeElement).toBe(dialog);
    fireEvent.keyDown(screen.getByLabelText("New date"), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("keeps Tab and Shift+Tab among its own controls, from the card itself too", () => {
    render(<Opener />);
    fireEvent.click(screen.getByText("Open"));
    const dialog = screen.getByRole("dialog");
    const field = screen.getByLabelText("New date");
    const last = screen.getByText("Cancel appointment");
    // [where focus is, Shift held, where it goes; null where the browser's own move stays inside]
    const cases: [HTMLElement, boolean, HTMLElement | null][] = [
      [last, false, field],
      [field, true, last],
      [dialog, true, last],
      [field, false, null],
      [last, true, null],
    ];
    for (const [from, shiftKey, to] of cases) {
      from.focus();
      const moved = !fireEvent.keyDown(from, { key: "Tab", shiftKey });
      expect(moved).toBe(to !== null);
      expect(document.activeElement).toBe(to ?? from);
    }
  });

  it("leaves focus on a control that asks for it", () => {
    render(<Opener inner />);
    fireEvent.click(screen.getByText("Open"));
    fireEvent.click(screen.getByText("Cancel appointment"));
    expect(document.activeElement).toBe(screen.getByText("Confirm"));
  });

  it("closes only the innermost of nested dialogs on Escape", () => {
    render(<Opener inner />);
    fireEvent.click(screen.getByText("Open"));
    const cancel = screen.getByText("Cancel appointment");
    cancel.focus();
    fireEvent.click(cancel);
    fireEvent.keyDown(screen.getByText("Confirm"), { key: "Escape" });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.getByRole("dialog", { name: "Reschedule" })).toBeTruthy();
    expect(document.activeElement).toBe(cancel);
  });

  it("closes from the backdrop, not from a click inside nor from a press that began inside", () => {
    const onClose = vi.fn();
    render(
      <Dialog label="Card" onClose={onClose}>
        <p>Body</p>
      </Dialog>,
    );
    fireEvent.click(screen.getByText("Body"));
    fireEvent.keyDown(screen.getByText("Body"), { key: "Enter" });
    expect(onClose).not.toHaveBeenCalled();

    // Selecting text by dragging out of the card ends in a click on the backdrop.
    fireEvent.mouseDown(screen.getByText("Body"));
    fireEvent.click(screen.getByTestId("dialog-backdrop"));
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.click(screen.getByTestId("dialog-backdrop"));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
