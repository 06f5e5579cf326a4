import { describe, expect, it } from "vitest";
import { claimFileName, sexCode, write837p } from "./claim-837p";
import { sampleClaim } from "./claim-fixtures";
import { x12SyntaxProblems } from "./x12-syntax";

// 5 March 2025, 09:07:30.123 local time; the claim number is read from a second clock reading.
const at = new Date(2025, 2, 5, 9, 7, 30, 123);
const clock = () => at;
const ctrl = String(at.getTime() % 1_000_000_000).padStart(9, "0");
const claimNumber = String(at.getTime() % 100_000_000);

const segments = (text: string) => text.split("\n");
const segment = (text: string, prefix: string) => segments(text).filter((s) => s.startsWith(prefix));

describe("write837p", () => {
  it("writes the whole segment table for a two-line claim", () => {
    expect(write837p(sampleClaim(), clock)).toBe(
      [
        `ISA*00*          *00*          *30*OA12345        *30*330897513      *250305*0907*^*00501*${ctrl}*0*P*:~`,
        `GS*HC*OA12345*330897513*20250305*0907*${ctrl}*X*005010X222A1~`,
        "ST*837*0001*005010X222A1~",
        `BHT*0019*00*TCM${ctrl}*20250305*0907*CH~`,
        "NM1*41*2*Harmony Acupuncture*****46*123456789~",
        "PER*IC*Lin Zhou*TE*7075550142~",
        "NM1*40*2*Office Ally*****46*330897513~",
        "HL*1**20*1~",
        "PRV*BI*PXC*171100000X~",
        "NM1*85*1*Zhou*Lin****XX*1234567893~",
        "N3*1 Elm St~",
        "N4*Napa*CA*945581234~",
        "REF*EI*123456789~",
        "HL*2*1*22*0~",
        "SBR*P*18*GRP001******CI~",
        "NM1*IL*1*O'Neil*Mary Ann****MI*W123456789~",
        "N3*22 Oak Ave~",
        "N4*Sonoma*CA*95476~",
        "DMG*D8*19800715*F~",
        "NM1*PR*2*Aetna*****PI*60054~",
        `CLM*TCM${claimNumber}*230.00***11:B:1*Y*A*Y*Y~`,
        "HI*ABK:M5450*ABF:G8929~",
        "LX*1~",
        "SV1*HC:97810*80.00*UN*1***1~",
        "DTP*472*D8*20250304~",
        "LX*2~",
        "SV1*HC:97811*150.00*UN*3***1~",
        "DTP*472*D8*20250304~",
        "SE*27*0001~",
        `GE*1*${ctrl}~`,
        `IEA*1*${ctrl}~`,
      ].join("\n"),
    );
  });

  it.each([
    ["a clinic name holding * and ~", { clinic_name: "Harmony*Acu~puncture" }, "NM1*41*2*HarmonyAcupuncture*****46*123456789~"],
    ["a tax ID with its hyphen, in the submitter", { tax_id: "12-3456789" }, "NM1*41*2*Harmony Acupuncture*****46*123456789~"],
    ["a tax ID with its hyphen, in the EIN reference", { tax_id: "12-3456789" }, "REF*EI*123456789~"],
    ["a prior authorization", { prior_auth: " AUTH:123456 " }, "REF*G1*AUTH123456~"],
    ["an accented name", { last_name: "García", first_name: "José" }, "NM1*IL*1*Garcia*Jose****MI*W123456789~"],
    ["a tab and a line feed in a street", { street: "22\tOak\n\nAve" }, "N3*22 Oak Ave~"],
    ["a Chinese character beside Latin letters", { city: "Sonoma 张 " }, "N4*Sonoma*CA*95476~"],
    ["letters the decomposition keeps whole", { last_name: "Øster-Łaß" }, "NM1*IL*1*Oster-Lass*Mary Ann****MI*W123456789~"],
    ["a ZIP+4 and a state typed with a hyphen and in lower case", { clinic_address_zip: "94558-1234", clinic_address_state: "ca" }, "N4*Napa*CA*945581234~"],
    ["a phone with punctuation", { clinic_phone: "+1 707.555.0142" }, "PER*IC*Lin Zhou*TE*17075550142~"],
    ["a blank group number", { insurance_group: "" }, "SBR*P*18*******CI~"],
  ])("writes %s", (_, overrides, expected) => {
    expect(segments(write837p(sampleClaim(overrides), clock))).toContain(expected);
  });

  it("puts at most twelve diagnoses in HI and still writes every service line", () => {
    const icd10 = Array.from({ length: 13 }, (_, i) => ({ code: `M54.${String(i).padStart(2, "0")}`, description: "" }));
    const cpt = Array.from({ length: 4 }, () => ({ code: "97811", description: "", units: 1, fee: 50 }));
    const text = write837p(sampleClaim({ icd10_codes: icd10, cpt_codes: cpt }), clock);
    const [hi] = segment(text, "HI*");
    expect(hi.split("*").slice(1)).toEqual([
      "ABK:M5400",
      ...Array.from({ length: 11 }, (_, i) => `ABF:M54${String(i + 1).padStart(2, "0")}`),
    ].map((v, i, all) => (i === all.length - 1 ? `${v}~` : v)));
    expect(segment(text, "SV1*")).toHaveLength(4);
    expect(segment(text, "LX*").map((s) => s.slice(3, -1))).toEqual(["1", "2", "3", "4"]);
  });

  it.each([
    [2, "", 27],
    [2, "AUTH1", 28],
    [1, "", 24],
    [5, "", 36],
  ])("counts ST to SE for %i lines with prior authorization %j as %i", (lines, priorAuth, count) => {
    const cpt = Array.from({ length: lines }, () => ({ code: "97811", description: "", units: 1, fee: 50 }));
    const text = write837p(sampleClaim({ cpt_codes: cpt, prior_auth: priorAuth }), clock);
    expect(segment(text, "SE*")).toEqual([`SE*${count}*0001~`]);
  });

  it("cuts a long submitter ID to fifteen characters in ISA only", () => {
    const text = write837p(sampleClaim({ oa_submitter_id: "ABCDEFGHIJKLMNOP" }), clock);
    expect(text.split("*")[6]).toBe("ABCDEFGHIJKLMNO");
    expect(segment(text, "GS*")[0]).toMatch(/^GS\*HC\*ABCDEFGHIJKLMNOP\*/);
    expect(segments(text)[0]).toHaveLength(106);
  });

  it("writes control numbers of nine digits with leading zeros", () => {
    const early = new Date(1_000_000_000_000 + 12_345); // ms mod 10^9 = 12345
    const text = write837p(sampleClaim(), () => early);
    expect(segments(text)[0].split("*")[13]).toBe("000012345");
    expect(segment(text, "IEA*")).toEqual(["IEA*1*000012345~"]);
    expect(segment(text, "CLM*")[0]).toMatch(/^CLM\*TCM12345\*/);
  });

  it("reads the clock for the claim number when it reaches the claim", () => {
    const readings = [new Date(2025, 0, 1, 8, 0, 0, 0), new Date(2025, 0, 1, 8, 0, 0, 7)];
    const text = write837p(sampleClaim(), () => readings.shift()!);
    expect(segment(text, "CLM*")[0]).toContain(`TCM${(new Date(2025, 0, 1, 8, 0, 0, 7).getTime() % 100_000_000)}*`);
  });

  it.each([
    [[{ units: 3, fee: 0.1 }], ["0.30"], "0.30"],
    [[{ units: 3, fee: 33.33 }, { units: 1, fee: 0.01 }], ["99.99", "0.01"], "100.00"],
    [[{ units: 3, fee: 19.99 }, { units: 7, fee: 19.99 }], ["59.97", "139.93"], "199.90"],
    [[{ units: 1, fee: 0.125 }, { units: 1, fee: 0.125 }], ["0.13", "0.13"], "0.26"],
    [[{ units: 3, fee: 1.005 }], ["3.02"], "3.02"],
    [[{ units: 2, fee: 45.5 }, { units: 1, fee: 0 }], ["91.00", "0.00"], "91.00"],
  ])("writes line amounts and a total in whole cents (%j)", (lines, amounts, total) => {
    const cpt = lines.map((line) => ({ code: "97811", description: "", ...line }));
    const text = write837p(sampleClaim({ cpt_codes: cpt }), clock);
    expect(segment(text, "SV1*").map((s) => s.split("*")[2])).toEqual(amounts);
    expect(segment(text, "CLM*")[0].split("*")[2]).toBe(total);
  });

  it.each(
    [
      sampleClaim(),
      sampleClaim({ prior_auth: "PA-778812", gender: "", insurance_group: "" }),
      sampleClaim({
        clinic_name: "Zhōu's Acupuncture & Herbs *~:^",
        first_name: "José\tLuis",
        last_name: "Peña 张",
        oa_submitter_id: "SUBMITTER000001",
        icd10_codes: Array.from({ length: 14 }, (_, i) => ({ code: `R${10 + i}.9`, description: "" })),
        cpt_codes: [
          { code: "97810", description: "", units: 1, fee: 33.33 },
          { code: "97811", description: "", units: 3, fee: 19.99 },
          { code: "97813", description: "", units: 2, fee: 0.1 },
        ],
      }),
    ].map((claim, i) => [i + 1, claim]),
  )("writes generated claim %i without an X12 syntax problem", (_, claim) => {
    expect(x12SyntaxProblems(write837p(claim, clock))).toEqual([]);
  });
});

describe("sexCode", () => {
  it.each([
    ["Female", "F"],
    ["f", "F"],
    ["MALE", "M"],
    ["m", "M"],
    ["other", "U"],
    ["", "U"],
  ])("reads %j as %s", (gender, code) => {
    expect(sexCode(gender)).toBe(code);
  });
});

describe("claimFileName", () => {
  it.each([
    ["Mary Ann", "O'Neil", "2025-03-04", "837P_Mary_Ann_O_Neil_20250304.x12"],
    ["Wei", "Li", "2024-12-31", "837P_Wei_Li_20241231.x12"],
    ["José", "García-López", "2025-01-02", "837P_Jos__Garc_a_L_pez_20250102.x12"],
  ])("names the claim of %s %s on %s", (first_name, last_name, service_date, name) => {
    expect(claimFileName({ first_name, last_name, service_date })).toBe(name);
  });
});
