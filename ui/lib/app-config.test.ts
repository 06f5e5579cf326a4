import { afterEach, describe, expect, it } from "vitest";

import { defaultAppConfig, getAppConfig } from "./app-config";

describe("getAppConfig", () => {
  afterEach(() => {
    delete window.__VELMORA_CONFIG__;
  });

  it("uses the build defaults when the host handed nothing over", () => {
    expect(getAppConfig()).toEqual(defaultAppConfig);
  });

  it("takes the addresses the host handed over, keeping defaults for empty ones", () => {
    window.__VELMORA_CONFIG__ = { apiBaseUrl: "http://127.0.0.1:4100/api", siteBaseUrl: "" };
    expect(getAppConfig()).toEqual({
      apiBaseUrl: "http://127.0.0.1:4100/api",
      siteBaseUrl: defaultAppConfig.siteBaseUrl,
    });
  });
});
