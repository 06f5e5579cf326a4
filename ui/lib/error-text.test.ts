import { afterEach, describe, expect, it } from "vitest";

import { ApiError, NoAnswerError } from "../cloud/api-client";
import { HostError } from "../host/bridge";
import { localisation } from "../i18n/i18n";
import { errorText, type Message, messageText } from "./error-text";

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

  describe("a call to the service that got no answer", () => {
    afterEach(() => localisation().setLocale("en"));

    it.each([
      ["en", "unreachable", "Cannot reach the Velmora service. Check the internet connection."],
      ["en", "timeout", "The Velmora service did not answer in time. Nothing was lost; try again."],
      ["zh", "unreachable", "无法连接 Velmora 服务，请检查网络连接。"],
      ["zh", "timeout", "Velmora 服务未能及时响应。没有丢失任何内容，请重试。"],
    ] as const)("is told in the interface's language (%s, %s), never in the engine's words", (locale, reason, text) => {
      localisation().setLocale(locale);
      expect(errorText(new NoAnswerError(reason, new TypeError("Load failed")), "fallback")).toBe(text);
    });
  });
});

describe("a host command that could not reach the clinic server", () => {
  afterEach(() => localisation().setLocale("en"));

  it.each([
    ["en", "The clinic server cannot be reached", "The clinic server cannot be reached"],
    ["zh", "The clinic server cannot be reached", "无法连接诊所服务器"],
    ["zh", "The clinic server cannot be reached (timeout expired)", "无法连接诊所服务器 (timeout expired)"],
  ] as const)("is told in the interface's language (%s: %s), keeping the details", (locale, message, text) => {
    localisation().setLocale(locale);
    expect(errorText(new HostError(message), "fallback")).toBe(text);
  });

  it("leaves other failures that mention the server in their own words", () => {
    localisation().setLocale("zh");
    const refusal = "Refused to connect to the clinic server at clinic.invalid: over the network only TLS";
    expect(errorText(new HostError(refusal))).toBe(refusal);
  });
});

describe("messageText", () => {
  afterEach(() => localisation().setLocale("en"));

  it.each([
    ["a key", { key: "letter.savedToFolder" }, "Saved to patient folder", "已保存到患者文件夹"],
    ["a failure with its own text", { failure: new HostError("disk full"), fallbackKey: "letter.saveFailed" }, "disk full", "disk full"],
    ["a failure without text, falling back to a key", { failure: new Error(""), fallbackKey: "letter.saveFailed" }, "Save failed", "保存失败"],
    ["a failure without text, falling back to a fixed text", { failure: null, fallbackText: "Login failed" }, "Login failed", "Login failed"],
    ["a failure without text and no fallback", { failure: undefined }, "", ""],
    ["no answer from the service", { failure: new NoAnswerError("timeout", new TypeError("Load failed")) }, "The Velmora service did not answer in time. Nothing was lost; try again.", "Velmora 服务未能及时响应。没有丢失任何内容，请重试。"],
  ] as [string, Message, string, string][])("draws %s in the language of the moment", (_, message, english, chinese) => {
    expect(messageText(message, localisation().t)).toBe(english);
    localisation().setLocale("zh");
    expect(messageText(message, localisation().t)).toBe(chinese);
  });
});
