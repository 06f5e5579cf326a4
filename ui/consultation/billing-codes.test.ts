import { describe, expect, it } from "vitest";

import {
  type CptCodeEntry,
  billingRows,
  changeRow,
  confirmedCodes,
  cptTotal,
  money,
  readDefaultCptCodes,
} from "./billing-codes";

const clinicDefaults: CptCodeEntry[] = [
  { code: "97810", description: "Acupuncture, initial 15 min", units: 1, fee: 80 },
  { code: "97811", description: "Acupuncture, each addl 15 min", units: 3, fee: 50 },
];

const suggested = {
  icd10_suggestions: [
    { code: "M54.50", description: "Low back pain, unspecified", rationale: "Complaint mentions low back pain" },
    { code: "G47.00", description: "Insomnia, unspecified" },
  ],
  cpt_suggestions: [
    { code: "97810", description: "Acupuncture, initial", units: 1 },
    { code: "97811", description: "Acupuncture, additional", units: 3 },
  ],
};

describe("billing rows", () => {
  it("price suggested codes from the clinic's list: $230.00, then $80.00 without 97811", () => {
    const rows = billingRows(suggested, clinicDefaults);
    expect(rows.cpt.map((row) => [row.entry.code, row.entry.units, row.entry.fee, row.ticked])).toEqual([
      ["97810", 1, 80, true],
      ["97811", 3, 50, true],
    ]);
    expect(money(cptTotal(rows.cpt))).toBe("$230.00");
    const without = changeRow(rows, "cpt", 1, (row) => ({ ...row, ticked: false }));
    expect(money(cptTotal(without.cpt))).toBe("$80.00");
  });

  it("follow changes of units and fee", () => {
    let rows = billingRows(suggested, clinicDefaults);
    rows = changeRow(rows, "cpt", 0, (row) => ({ ...row, entry: { ...row.entry, fee: 12.5 } }));
    rows = changeRow(rows, "cpt", 1, (row) => ({ ...row, entry: { ...row.entry, units: 2 } }));
    expect(money(cptTotal(rows.cpt))).toBe("$112.50");
  });

  it("give a suggested code without a clinic fee the fee 0", () => {
    const rows = billingRows(suggested, [{ code: "97811", description: "", units: 1, fee: 0 }]);
    expect(rows.cpt.map((row) => row.entry.fee)).toEqual([0, 0]);
  });

  it("offer the clinic's own codes whole when none is suggested, and nothing without them", () => {
    const rows = billingRows({ icd10_suggestions: [] }, clinicDefaults);
    expect(rows.cpt.map((row) => row.entry)).toEqual(clinicDefaults);
    expect(billingRows({}, []).cpt).toEqual([]);
  });
});

describe("confirmed codes", () => {
  it("are the ticked rows in order, without tick marks, the rationale kept", () => {
    const rows = changeRow(billingRows(suggested, clinicDefaults), "icd10", 1, (row) => ({ ...row, ticked: false }));
    expect(confirmedCodes(rows)).toEqual({
      icd10: [{ code: "M54.50", description: "Low back pain, unspecified", rationale: "Complaint mentions low back pain" }],
      cpt: [
        { code: "97810", description: "Acupuncture, initial", units: 1, fee: 80 },
        { code: "97811", description: "Acupuncture, additional", units: 3, fee: 50 },
      ],
    });
  });

  it("are two empty arrays when every row is unticked", () => {
    let rows = billingRows(suggested, clinicDefaults);
    for (const list of ["icd10", "cpt"] as const)
      rows[list].forEach((_, at) => (rows = changeRow(rows, list, at, (row) => ({ ...row, ticked: false }))));
    expect(confirmedCodes(rows)).toEqual({ icd10: [], cpt: [] });
  });
});

describe("the clinic's default codes", () => {
  it.each([
    [null, []],
    ["not json", []],
    ['{"code":"97810"}', []],
    ["[]", []],
    [JSON.stringify(clinicDefaults), clinicDefaults],
  ])("%s reads as %j", (stored, expected) => {
    expect(readDefaultCptCodes(stored)).toEqual(expected);
  });
});
