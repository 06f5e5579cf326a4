import { describe, expect, it } from "vitest";

import { ApiError } from "../cloud/api-client";
import { HostError } from "../host/bridge";
import { errorText } from "./error-text";

describe("errorText", () => {
  it.each([
    ["a host error", new HostError("no such table: patients"), "no such table: patients"],
    ["a cloud error", new ApiError("Insufficient credits", 402), "Insufficient credits"],
    ["a plain Error", new TypeError("Load failed"), "Load failed"],
    ["a bare string", "disk full", "disk full"],
    ["an object with a message", { message: "Not Found" }, "Not Found"],
  ])("gives the message of %s", (_, failure, text) => {
    expect(errorText(failure, "fallback")).toBe(text);
  });

  it.each([
    ["an Error without a message", new Error("")],
    ["an empty string", ""],
    ["an object whose message is not text", { message: 404 }],
    ["null", null],
    ["undefined", undefined],
    ["a number", 500],
  ])("falls back for %s", (_, failure) => {
    expect(errorText(failure, "Search failed")).toBe("Search failed");
    expect(errorText(failure)).toBe("");
  });
});
