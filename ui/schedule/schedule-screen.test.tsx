import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { PlanSessionWithPatient } from "../host/records";
import { conflictFailure } from "../testing/conflict-report";
import { type FakeBridge, installFakeBridge } from "../testing/fake-bridge";
import { ScheduleScreen } from "./schedule-screen";

function row(id: string, date: string, time: string | null, extra: Partial<PlanSessionWithPatient> = {}): PlanSessionWithPatient {
  return {
    id,
    plan_id: "plan",
    patient_id: `p-${id}`,
    patient_name: `Patient ${id}`,
    kind: "acupuncture",
    scheduled_date: date,
    scheduled_time: time,
    duration_min: 60,
    completed_at: null,
    notes: null,
    ...extra,
  };
}

let bridge: FakeBridge;
let rows: PlanSessionWithPatient[];
let failing: Set<string>;
// A command's next call refused as saved meanwhile at another seat, with this report.
let refusedOnce: Record<string, string>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2025, 2, 3, 10, 0));
  failing = new Set();
  refusedOnce = {};
  rows = [
    row("a", "2025-03-03", "09:00"),
    row("b", "2025-03-03", "09:30", { duration_min: 30, patient_name: "Wang Fang" }),
    row("c", "2025-03-03", "10:00"),
    row("d", "2025-03-03", "07:00"),
    row("h", "2025-03-03", null, { kind: "herb_refill", duration_min: null, patient_name: "Li Wei" }),
    row("e", "2025-03-20", "08:00"),
    row("f", "2025-03-20", "09:00", { completed_at: "2025-03-01T09:00:00+00:00" }),
    row("g", "2025-03-20", "10:00"),
    row("i", "2025-03-20", "11:00"),
    row("j", "2025-03-20", "12:00"),
    row("k", "2025-03-01", "09:00"),
    row("m", "2025-03-12", null, { kind: "herb_refill", duration_min: null, patient_name: "Zhao Min" }),
  ];
  const answer = (name: string, value: () => unknown) => (args: Record<string, unknown>) => {
    if (failing.has(name)) throw new Error(`${name} failed`);
    const report = refusedOnce[name];
    delete refusedOnce[name];
    if (report) throw report;
    void args;
    return value();
  };
  bridge = installFakeBridge({
    list_sessions_in_range: ({ start, end }) => {
      if (failing.has("list_sessions_in_range")) throw new Error("The clinic server cannot be reached (timeout expired)");
      return rows.filter((r) => r.scheduled_date >= String(start) && r.scheduled_date <= String(end));
    },
    complete_session: answer("complete_session", () => true),
    uncomplete_session: answer("uncomplete_session", () => true),
    reschedule_session: answer("reschedule_session", () => true),
    delete_session: answer("delete_session", () => true),
  });
});

afterEach(() => {
  cleanup();
  bridge.uninstall();
  vi.useRealTimers();
});

const calls = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

function showSchedule() {
  render(
    <MemoryRouter>
      <ScheduleScreen />
    </MemoryRouter>,
  );
}

const cell = (date: string) => document.querySelector<HTMLElement>(`[data-date="${date}"]`)!;

describe("month view", () => {
  it("loads the whole month and counts upcoming, overdue and done sessions", async () => {
    showSchedule();
    await screen.findByText("March 2025");
    expect(calls("list_sessions_in_range")).toEqual([{ start: "2025-03-01", end: "2025-03-31" }]);
    await waitFor(() => expect(screen.getByTestId("count-upcoming").textContent).toBe("Upcoming 10"));
    expect(screen.getByTestId("count-overdue").textContent).toBe("Overdue 1");
    expect(screen.getByTestId("count-done").textContent).toBe("Done 1");
  });

  it("shows four sessions of a day in time order and counts the rest", async () => {
    showSchedule();
    await waitFor(() => expect(within(cell("2025-03-20")).getAllByRole("button")).toHaveLength(4));
    const chips = within(cell("2025-03-20")).getAllByRole("button");
    expect(chips.map((c) => c.textContent)).toEqual([
      "08:00 Patient e",
      "09:00 Patient f",
      "10:00 Patient g",
      "11:00 Patient i",
    ]);
    expect(chips[1].className).toContain("schedule-chip--done");
    expect(within(cell("2025-03-20")).getByText("+1")).toBeTruthy();
    // March 2025 begins on a Saturday.
    expect(document.querySelectorAll(".schedule-month__blank")).toHaveLength(6);
  });

  it("moves by whole months and opens a day in day view", async () => {
    showSchedule();
    await screen.findByText("March 2025");
    fireEvent.click(screen.getByText("›"));
    await screen.findByText("April 2025");
    expect(calls("list_sessions_in_range").at(-1)).toEqual({ start: "2025-04-01", end: "2025-04-30" });
    fireEvent.click(screen.getByText("‹"));
    await screen.findByText("March 2025");
    fireEvent.click(cell("2025-03-20"));
    await screen.findByText("Thursday, March 20, 2025");
    expect(calls("list_sessions_in_range").at(-1)).toEqual({ start: "2025-02-18", end: "2025-04-19" });
  });
});

describe("a month that cannot be read", () => {
  it("says why above the grid, in the interface's words, and keeps the sessions read before", async () => {
    showSchedule();
    await waitFor(() => expect(screen.getByTestId("count-upcoming").textContent).toBe("Upcoming 10"));
    failing.add("list_sessions_in_range");
    fireEvent.click(screen.getByText("›"));
    expect((await screen.findByRole("alert")).textContent).toBe("The clinic server cannot be reached (timeout expired)");
    expect(screen.getByTestId("count-upcoming").textContent).toBe("Upcoming 10");
    failing.delete("list_sessions_in_range");
    fireEvent.click(screen.getByText("‹"));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });
});

describe("day view", () => {
  async function showDay() {
    showSchedule();
    fireEvent.click(screen.getByText("Day"));
    await screen.findByText("Monday, March 3, 2025");
    await waitFor(() => expect(screen.getAllByTestId("timeline-block").length).toBeGreaterThan(0));
  }

  it("draws timed acupuncture between 08:00 and 20:00 and marks overlaps", async () => {
    await showDay();
    const blocks = screen.getAllByTestId("timeline-block");
    // 07:00–08:00 ends on the first line and is not drawn.
    expect(blocks.map((b) => b.querySelector(".schedule-block__line")?.textContent)).toEqual([
      "09:00 Patient a ⚠",
      "09:30 Wang Fang ⚠",
      "10:00 Patient c",
    ]);
    expect(blocks[0].style.top).toBe("48px");
    expect(blocks[0].style.height).toBe("46px");
    expect(blocks[1].style.height).toBe("22px");
    expect(blocks[1].textContent).not.toContain("min");
    expect(blocks[0].title).toBe("Patient a · 09:00 · 60min · Time conflict");
    expect(blocks[2].title).toBe("Patient c · 10:00 · 60min");
  });

  it("toggles a pickup chip and the today list, reading the range again", async () => {
    await showDay();
    fireEvent.click(screen.getByTitle("Pickup"));
    await waitFor(() => expect(calls("complete_session")).toEqual([{ sessionId: "h" }]));
    await waitFor(() => expect(calls("list_sessions_in_range")).toHaveLength(2));
    const today = screen.getByText("Today · 2025-03-03").closest("section")!;
    expect(within(today).getAllByRole("link").map((l) => l.textContent)).toEqual([
      "Patient d",
      "Patient a",
      "Wang Fang",
      "Patient c",
      "Li Wei",
    ]);
  });

  it("says when the day has nothing scheduled", async () => {
    await showDay();
    fireEvent.click(screen.getByText("›"));
    await screen.findByText("Tuesday, March 4, 2025");
    expect(screen.getByText("Nothing scheduled")).toBeTruthy();
  });
});

describe("reschedule dialog", () => {
  async function openBlock(name: string) {
    showSchedule();
    fireEvent.click(screen.getByText("Day"));
    fireEvent.click(await screen.findByText(new RegExp(`^10:00 ${name}`)));
    return screen.findByRole("dialog", { name: "Reschedule" });
  }

  it("asks before moving onto another patient's slot; cancelling stores nothing", async () => {
    const dialog = await openBlock("Patient c");
    fireEvent.change(within(dialog).getByLabelText("New time"), { target: { value: "09:15" } });
    fireEvent.click(within(dialog).getByText("Save"));
    const question = await screen.findByRole("alertdialog");
    expect(question.textContent).toContain("Overlaps Patient a at 09:00. Continue?");
    fireEvent.click(within(question).getByText("Cancel"));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.getByRole("dialog", { name: "Reschedule" })).toBeTruthy();
    expect(calls("reschedule_session")).toEqual([]);

    fireEvent.click(within(dialog).getByText("Save"));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByText("Confirm"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(calls("reschedule_session")).toEqual([
      { sessionId: "c", scheduledDate: "2025-03-03", scheduledTime: "09:15", durationMin: 60, base: { scheduled_date: "2025-03-03", scheduled_time: "10:00", duration_min: 60 } },
    ]);
  });

  it("moves without asking when the slot is free; an empty length counts as 60", async () => {
    const dialog = await openBlock("Patient c");
    fireEvent.change(within(dialog).getByLabelText("New date"), { target: { value: "2025-03-05" } });
    fireEvent.change(within(dialog).getByLabelText("New length"), { target: { value: "" } });
    fireEvent.click(within(dialog).getByText("Save"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(calls("reschedule_session")).toEqual([
      { sessionId: "c", scheduledDate: "2025-03-05", scheduledTime: "10:00", durationMin: 60, base: { scheduled_date: "2025-03-03", scheduled_time: "10:00", duration_min: 60 } },
    ]);
  });

  it("moves a herb refill with no time and no length", async () => {
    showSchedule();
    fireEvent.click(await within(cell("2025-03-12")).findByText("Pickup Zhao Min"));
    const dialog = await screen.findByRole("dialog", { name: "Reschedule" });
    expect(within(dialog).queryByLabelText("New time")).toBeNull();
    fireEvent.change(within(dialog).getByLabelText("New date"), { target: { value: "2025-03-10" } });
    fireEvent.click(within(dialog).getByText("Save"));
    await waitFor(() => expect(calls("reschedule_session")).toHaveLength(1));
    expect(calls("reschedule_session")[0]).toEqual({
      sessionId: "m",
      scheduledDate: "2025-03-10",
      scheduledTime: null,
      durationMin: null,
      base: { scheduled_date: "2025-03-12", scheduled_time: null, duration_min: null },
    });
  });

  it.each([
    ["Keep mine", "15:00"],
    ["Take theirs", "11:00"],
  ])("asks about a time another seat saved meanwhile and takes its length unasked; %s", async (choice, time) => {
    refusedOnce.reschedule_session = conflictFailure(
      "session",
      "c",
      ["scheduled_time", "10:00", "11:00", "15:00"],
      ["duration_min", "60", "30", "60"],
    );
    const dialog = await openBlock("Patient c");
    fireEvent.change(within(dialog).getByLabelText("New time"), { target: { value: "15:00" } });
    fireEvent.click(within(dialog).getByText("Save"));
    const question = await screen.findByRole("alertdialog", { name: "Changed on another computer" });
    // Only the time was changed here too; the length another seat saved is in the form already.
    expect(within(question).getAllByRole("heading", { level: 3 }).map((h) => h.textContent)).toEqual(["Scheduled time"]);
    expect((within(dialog).getByLabelText("New time") as HTMLInputElement).value).toBe("15:00");
    expect((within(dialog).getByLabelText("New length") as HTMLInputElement).value).toBe("30");
    fireEvent.click(within(question).getByRole("button", { name: choice }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(calls("reschedule_session")[1]).toEqual({
      sessionId: "c",
      scheduledDate: "2025-03-03",
      scheduledTime: time,
      durationMin: 30,
      base: { scheduled_date: "2025-03-03", scheduled_time: "11:00", duration_min: 30 },
    });
  });

  it("closing the question stores nothing and keeps the typed slot", async () => {
    refusedOnce.reschedule_session = conflictFailure("session", "c", ["scheduled_time", "10:00", "11:00", "15:00"]);
    const dialog = await openBlock("Patient c");
    fireEvent.change(within(dialog).getByLabelText("New time"), { target: { value: "15:00" } });
    fireEvent.click(within(dialog).getByText("Save"));
    fireEvent.keyDown(await screen.findByRole("alertdialog"), { key: "Escape" });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.getByRole("dialog", { name: "Reschedule" })).toBe(dialog);
    expect((within(dialog).getByLabelText("New time") as HTMLInputElement).value).toBe("15:00");
    expect(calls("reschedule_session")).toHaveLength(1);
  });

  it("stays open without a message when the host refuses", async () => {
    failing.add("reschedule_session");
    const dialog = await openBlock("Patient c");
    fireEvent.change(within(dialog).getByLabelText("New time"), { target: { value: "15:00" } });
    fireEvent.click(within(dialog).getByText("Save"));
    await waitFor(() => expect(calls("reschedule_session")).toHaveLength(1));
    expect(screen.getByRole("dialog", { name: "Reschedule" })).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("cancels the appointment after asking, and marks it done from the dialog", async () => {
    const dialog = await openBlock("Patient c");
    fireEvent.click(within(dialog).getByText("Cancel appointment"));
    const question = await screen.findByRole("alertdialog");
    expect(question.textContent).toContain("Cancel this appointment?");
    fireEvent.click(within(question).getByText("Confirm"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(calls("delete_session")).toEqual([{ sessionId: "c" }]);

    fireEvent.click(await screen.findByText(/^10:00 Patient c/));
    fireEvent.click(within(await screen.findByRole("dialog")).getByText("Mark done"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(calls("complete_session")).toEqual([{ sessionId: "c" }]);
  });
});
