import { describe, expect, it } from "vitest";

import { directoryChoices } from "./directory-choices";

const insurers = [
  { id: "aetna", name: "Aetna" },
  { id: "cigna", name: "Cigna" },
];
const label = (entry: { name: string }) => entry.name.toUpperCase();

describe("directoryChoices", () => {
  it.each([
    ["the directory's answer, labelled, whatever is held", insurers, "aetna", [{ value: "aetna", label: "AETNA" }, { value: "cigna", label: "CIGNA" }]],
    ["an answer without the held entry as it came", insurers.slice(1), "aetna", [{ value: "cigna", label: "CIGNA" }]],
    ["the held entry alone, by its identifier, while there is no answer", null, "aetna", [{ value: "aetna", label: "aetna" }]],
    ["nothing without an answer or a held entry", null, "", []],
    ["nothing for a held null", null, null, []],
  ] as const)("gives %s", (_case, listed, held, choices) => {
    expect(directoryChoices(listed, held, label)).toEqual(choices);
  });
});
