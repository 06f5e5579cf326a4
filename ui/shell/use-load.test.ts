import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { useLoad } from "./use-load";

/** Answers held back until the test settles them, in any order. */
function deferredCalls<T>() {
  const calls: { input: string; resolve: (value: T) => void; reject: (error: unknown) => void }[] = [];
  const load = (input: string) =>
    new Promise<T>((resolve, reject) => {
      calls.push({ input, resolve, reject });
    });
  return { calls, load };
}

describe("useLoad", () => {
  it("is loading until the answer comes, then ready with it", async () => {
    const { calls, load } = deferredCalls<string[]>();
    const { result } = renderHook(() => useLoad(() => load("p1"), ["p1"]));
    expect(result.current.status).toBe("loading");
    await act(async () => calls[0].resolve(["Li Wei"]));
    expect(result.current).toMatchObject({ status: "ready", value: ["Li Wei"] });
  });

  it("reports a failure with the error as it came, also one thrown before any promise", async () => {
    const { calls, load } = deferredCalls<number>();
    const { result } = renderHook(() => useLoad(() => load("x"), []));
    await act(async () => calls[0].reject("no such table: patients"));
    expect(result.current).toMatchObject({ status: "failed", error: "no such table: patients" });

    const thrown = new Error("not a date");
    const sync = renderHook(() =>
      useLoad<number>(() => {
        throw thrown;
      }, []),
    );
    await act(async () => {});
    expect(sync.result.current).toMatchObject({ status: "failed", error: thrown });
  });

  it("drops the answer for inputs no longer asked for, whatever order the answers come in", async () => {
    const { calls, load } = deferredCalls<string>();
    const { result, rerender } = renderHook(({ id }) => useLoad(() => load(id), [id]), {
      initialProps: { id: "a" },
    });
    rerender({ id: "b" });
    expect(result.current.status).toBe("loading");
    expect(calls.map((c) => c.input)).toEqual(["a", "b"]);

    await act(async () => calls[1].resolve("patient b"));
    await act(async () => calls[0].resolve("patient a"));
    expect(result.current).toMatchObject({ status: "ready", value: "patient b" });
  });

  it("shows loading again when the inputs change after an answer", async () => {
    const { calls, load } = deferredCalls<string>();
    const { result, rerender } = renderHook(({ id }) => useLoad(() => load(id), [id]), {
      initialProps: { id: "a" },
    });
    await act(async () => calls[0].resolve("patient a"));
    rerender({ id: "b" });
    expect(result.current.status).toBe("loading");
  });

  it("keeps the shown value through a reload and takes only the newest answer", async () => {
    const { calls, load } = deferredCalls<number>();
    const { result } = renderHook(() => useLoad(() => load("count"), []));
    await act(async () => calls[0].resolve(1));

    act(() => result.current.reload());
    act(() => result.current.reload());
    expect(calls).toHaveLength(3);
    expect(result.current).toMatchObject({ status: "ready", value: 1 });

    await act(async () => calls[2].resolve(3));
    await act(async () => calls[1].resolve(2));
    expect(result.current).toMatchObject({ status: "ready", value: 3 });
  });

  it("uses the load function of the latest render", async () => {
    const { calls, load } = deferredCalls<string>();
    const { result, rerender } = renderHook(({ id }) => useLoad(() => load(id), []), {
      initialProps: { id: "first" },
    });
    rerender({ id: "second" });
    act(() => result.current.reload());
    expect(calls.map((c) => c.input)).toEqual(["first", "second"]);
  });

  it("says when an answer is awaited and keeps the last answer through a change and a failure", async () => {
    const { calls, load } = deferredCalls<string[]>();
    const { result, rerender } = renderHook(({ month }) => useLoad(() => load(month), [month]), {
      initialProps: { month: "2025-03" },
    });
    expect(result.current).toMatchObject({ pending: true, latest: undefined });
    await act(async () => calls[0].resolve(["march"]));
    expect(result.current).toMatchObject({ status: "ready", pending: false, latest: ["march"] });

    act(() => result.current.reload());
    expect(result.current).toMatchObject({ status: "ready", pending: true });

    rerender({ month: "2025-04" });
    expect(result.current).toMatchObject({ status: "loading", pending: true, latest: ["march"] });
    await act(async () => calls[2].reject(new Error("offline")));
    expect(result.current).toMatchObject({ status: "failed", pending: false, latest: ["march"] });
  });
});
