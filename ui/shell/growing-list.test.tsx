import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { listStep, useGrowingList } from "./growing-list";

/** The page's IntersectionObserver, which jsdom lacks: the test says when the end is in view. */
class ViewStandIn {
  static all: ViewStandIn[] = [];
  observed: Element[] = [];
  constructor(private readonly report: (entries: { isIntersecting: boolean }[]) => void) {
    ViewStandIn.all.push(this);
  }
  observe(element: Element) {
    this.observed.push(element);
  }
  disconnect() {
    ViewStandIn.all = ViewStandIn.all.filter((o) => o !== this);
  }
  static scrollToEnd() {
    act(() => ViewStandIn.all.forEach((o) => o.report([{ isIntersecting: true }])));
  }
}

function Rows({ count }: { count: number }) {
  const items = Array.from({ length: count }, (_, i) => i);
  const { shown, endRef } = useGrowingList(items);
  return (
    <ul>
      {shown.map((i) => (
        <li key={i}>row {i}</li>
      ))}
      {shown.length < items.length && <li ref={endRef} data-testid="end" />}
    </ul>
  );
}

describe("useGrowingList", () => {
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  it("draws a step of rows, and a step more each time the end comes into view, until all are drawn", () => {
    vi.stubGlobal("IntersectionObserver", ViewStandIn);
    render(<Rows count={listStep * 2 + 30} />);
    expect(screen.getAllByText(/^row /)).toHaveLength(listStep);
    ViewStandIn.scrollToEnd();
    expect(screen.getAllByText(/^row /)).toHaveLength(listStep * 2);
    ViewStandIn.scrollToEnd();
    expect(screen.getAllByText(/^row /)).toHaveLength(listStep * 2 + 30);
    expect(screen.queryByTestId("end")).toBeNull();
    expect(ViewStandIn.all).toHaveLength(0);
  });

  it("draws a short list whole, and everything where the page cannot tell what is in view", () => {
    vi.stubGlobal("IntersectionObserver", ViewStandIn);
    const short = render(<Rows count={12} />);
    expect(screen.getAllByText(/^row /)).toHaveLength(12);
    short.unmount();
    vi.stubGlobal("IntersectionObserver", undefined);
    render(<Rows count={listStep + 1} />);
    expect(screen.getAllByText(/^row /)).toHaveLength(listStep + 1);
  });
});
