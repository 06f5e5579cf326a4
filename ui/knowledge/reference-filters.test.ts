import { describe, expect, it } from "vitest";

import { ApiClient } from "../cloud/api-client";
import { acupointFilter, hubExamples, planHubSearch, textFilter, type HubTab } from "./reference-filters";

const BASE = "https://cloud.test/api";

/** The real client over a fetch that records each address and answers an empty list. */
function recordingClient() {
  const urls: string[] = [];
  const fetch = (async (url: RequestInfo | URL) => {
    urls.push(String(url).slice(BASE.length));
    return new Response("[]", { status: 200 });
  }) as typeof globalThis.fetch;
  const client = new ApiClient({
    baseUrl: BASE,
    fetch,
    tokenStore: { load: async () => null, save: async () => {}, clear: async () => {} },
  });
  return { client, urls };
}

describe("reference screens' queries", () => {
  it.each([
    ["", "/herbs/?"],
    ["黄芪", "/herbs/?q=%E9%BB%84%E8%8A%AA"],
    // Spaces go out as typed, form-encoded.
    ["  ", "/herbs/?q=++"],
    [" Ginseng root ", "/herbs/?q=+Ginseng+root+"],
  ])("the herb search for %j asks %s", async (text, path) => {
    const { client, urls } = recordingClient();
    await client.searchHerbs(textFilter(text));
    expect(urls).toEqual([path]);
  });

  it("the formula search sends the text alone", async () => {
    const { client, urls } = recordingClient();
    await client.searchFormulas(textFilter(""));
    await client.searchFormulas(textFilter("Xiao Chai"));
    expect(urls).toEqual(["/formulas/?", "/formulas/?q=Xiao+Chai"]);
  });

  it.each([
    ["", "", "en", "/acupoints/?lang=en"],
    ["", "", "zh", "/acupoints/?lang=zh"],
    ["ST36", "", "en", "/acupoints/?q=ST36&lang=en"],
    ["", "胃经", "zh", "/acupoints/?meridian=%E8%83%83%E7%BB%8F&lang=zh"],
    ["a&b=c", "胃经", "en", "/acupoints/?q=a%26b%3Dc&meridian=%E8%83%83%E7%BB%8F&lang=en"],
  ] as const)("the acupoint search for %j, %j in %s asks %s", async (text, meridian, locale, path) => {
    const { client, urls } = recordingClient();
    await client.searchAcupoints(acupointFilter(text, meridian, locale));
    expect(urls).toEqual([path]);
  });
});

describe("planHubSearch", () => {
  it.each<[HubTab, string, string, ReturnType<typeof planHubSearch>]>([
    ["herbs", "", "", null],
    ["herbs", "   ", "", null],
    ["herbs", "", "胃经", { tab: "herbs", filter: { q: "", meridian: "胃经" } }],
    ["herbs", " 黄芪 ", "", { tab: "herbs", filter: { q: "黄芪", meridian: "" } }],
    ["acupoints", "ST36", "胃经", { tab: "acupoints", filter: { q: "ST36", meridian: "胃经" } }],
    ["acupoints", "", "胃经", { tab: "acupoints", filter: { q: "", meridian: "胃经" } }],
    ["formulas", "", "", null],
    ["formulas", " 小柴胡汤", "", { tab: "formulas", filter: { q: "小柴胡汤" } }],
    ["classics", "   ", "", null],
    ["classics", "  肝郁气滞 ", "", { tab: "classics", text: "肝郁气滞" }],
  ])("%s with %j and meridian %j plans %j", (tab, text, meridian, expected) => {
    expect(planHubSearch(tab, text, meridian)).toEqual(expected);
  });

  it("sends a meridian-only hub search with the meridian alone and no language", async () => {
    const { client, urls } = recordingClient();
    const plan = planHubSearch("acupoints", "", "胃经");
    await client.searchAcupoints(plan && "filter" in plan ? plan.filter : {});
    expect(urls).toEqual(["/acupoints/?meridian=%E8%83%83%E7%BB%8F"]);
  });

  it("offers four examples per tab in each language", () => {
    expect(hubExamples("acupoints", "en")).toEqual(["ST36", "LI4", "LR3", "SP6"]);
    expect(hubExamples("formulas", "zh")).toEqual(["小柴胡汤", "四君子汤", "补中益气汤", "六味地黄丸"]);
  });
});
