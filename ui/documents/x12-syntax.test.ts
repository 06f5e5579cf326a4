import { describe, expect, it } from "vitest";
import { write837p } from "./claim-837p";
import { sampleClaim } from "./claim-fixtures";
import { x12SyntaxProblems } from "./x12-syntax";

const valid = write837p(sampleClaim({ prior_auth: "AUTH1" }), () => new Date(2025, 2, 5, 9, 7, 30, 123));
const replaceSegment = (text: string, prefix: string, segment: string) =>
  text
    .split("\n")
    .map((s) => (s.startsWith(prefix) ? segment : s))
    .join("\n");

describe("x12SyntaxProblems", () => {
  it("finds nothing wrong with a claim of the writer", () => {
    expect(x12SyntaxProblems(valid)).toEqual([]);
  });

  it.each([
    ["a short ISA", valid.replace("OA12345        *", "OA12345       *"), "ISA is not 106 characters long"],
    ["a last segment without its terminator", valid.slice(0, -1), "the last segment does not end with the terminator"],
    ["a line feed after the last segment", `${valid}\n`, "the last segment does not end with the terminator"],
    ["an SE count one short", valid.replace("SE*28*", "SE*27*"), "SE01 does not count the segments from ST to SE"],
    ["an SE naming another transaction", valid.replace("SE*28*0001", "SE*28*0002"), "SE02 does not match ST02"],
    ["an IEA control number of its own", valid.replace(/IEA\*1\*\d+~$/, "IEA*1*000000001~"), "IEA02 does not match ISA13"],
    ["a GE control number of its own", replaceSegment(valid, "GE*", "GE*1*1~"), "GE02 does not match GS06"],
    ["a GE counting two sets", replaceSegment(valid, "GE*", `GE*2*${valid.split("*")[13]}~`), "GE01 does not count the transaction sets"],
    ["a tab in a street", replaceSegment(valid, "N3*1", "N3*1\tElm St~"), "segment 11 (N3): N31 holds characters outside the X12 sets"],
    ["an accented name", valid.replace("O'Neil", "O'Néil"), "segment 16 (NM1): NM13 holds characters outside the X12 sets"],
    ["a trailing empty element", replaceSegment(valid, "N3*1", "N3*1 Elm St*~"), "segment 11 (N3): ends with an empty element"],
    ["a name holding the element separator", valid.replace("Harmony Acupuncture", "Harmony*Acupuncture"), "segment 5 (NM1): NM18 is empty"],
    ["an empty required element", replaceSegment(valid, "N3*22", "N3*~"), "segment 17 (N3): N31 is empty"],
    ["a state of three letters", valid.replace("Napa*CA", "Napa*CAL"), "segment 12 (N4): N42 is not 2–2 characters"],
    ["a child HL naming no parent", replaceSegment(valid, "HL*2", "HL*2*7*22*0~"), "HL 2 names an unknown parent"],
    ["a parent HL saying it has no children", replaceSegment(valid, "HL*1", "HL*1**20*0~"), "HL04 of HL 1 does not say whether it has children"],
    ["service lines out of sequence", replaceSegment(valid, "LX*2", "LX*3~"), "LX01 3 is out of sequence"],
    ["a date of birth that is no date", valid.replace("19800715", "19800230"), "DMG: 19800230 is not a CCYYMMDD date"],
    ["a total off by a cent", valid.replace(/\*230\.00\*/, "*230.01*"), "CLM02 is not the sum of the SV102 line amounts"],
    ["an amount with three decimals", valid.replace("*80.00*", "*80.000*"), "SV102 is not an amount"],
    ["a diagnosis with its dot", valid.replace("ABK:M5450", "ABK:M54.50"), "HI1 is not an ABK diagnosis"],
    ["a segment of another transaction", replaceSegment(valid, "PRV*", "CAS*CO*45*10~"), "segment 9 (CAS): not a segment of this transaction"],
  ])("reports %s", (_, text, problem) => {
    expect(x12SyntaxProblems(text)).toContain(problem);
  });

  it("reports a text that does not start with an interchange header", () => {
    expect(x12SyntaxProblems("GS*HC~")).toEqual(["the interchange does not start with a whole ISA"]);
  });
});
