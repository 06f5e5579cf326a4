// @vitest-environment node
import { beforeAll, describe, expect, it } from "vitest";
import { buildLetter, letterDate, type LetterDocument } from "./letter-layout";
import { extractText, testKit, type KitFor } from "./test-kit";

let kitFor: KitFor;
beforeAll(async () => {
  kitFor = await testKit();
}, 60_000);

const letter: LetterDocument = {
  kind: "appeal",
  clinic: {
    clinic_name: "Harmony Acupuncture",
    clinic_address: "12 Oak St, Oakland, CA 94601",
    clinic_phone: "510-555-0100",
    clinic_fax: null,
    npi_number: "1234567893",
    tax_id: null,
    provider_name: "Mei Chen",
    provider_credentials: "L.Ac.",
    state_license: "AC12345",
  },
  patient: { name: "张伟", dob: "1980-05-01", insurance_policy: "POL-778" },
  insurerName: "Aetna",
  sections: {
    re_line: "Re: Appeal of denied claim CLM-9 for 张伟",
    introduction: "I am writing to appeal the denial of acupuncture services.",
    denial_rebuttal: "The denial states the care was not necessary; the record shows 肝郁气滞 with pain of 7/10.",
    clinical_evidence: "",
    regulatory_support: "Under ERISA the plan must give a full and fair review.",
    conclusion: "Please reverse the denial.",
    medical_necessity: "A prior-authorization section the appeal does not print.",
  },
  today: new Date(2026, 2, 4, 12),
};

describe("letter layout", { timeout: 60_000 }, () => {
  it("prints the letterhead, the addressee, the subject in order with the kind's sections only", () => {
    const { text, pages } = extractText(buildLetter(kitFor(letter), letter), "appeal.pdf", false);
    expect(pages).toBe(1);
    const order = [
      "Harmony Acupuncture",
      "12 Oak St, Oakland, CA 94601 | Tel: 510-555-0100",
      "NPI: 1234567893",
      "Date: March 4, 2026",
      "To: Aetna",
      "Re: Appeal of denied claim CLM-9 for 张伟",
      "Patient: 张伟",
      "Policy: POL-778",
      "I am writing to appeal",
      "肝郁气滞 with pain of 7/10.",
      "Under ERISA",
      "Please reverse the denial.",
      "Respectfully,",
      "Mei Chen, L.Ac.",
      "License: AC12345",
    ];
    const flat = text.replace(/[ \t]+/g, " ");
    let from = 0;
    for (const expected of order) {
      const at = flat.indexOf(expected, from);
      expect(at, expected).toBeGreaterThanOrEqual(0);
      from = at + expected.length;
    }
    expect(text).not.toContain("prior-authorization section");
  });

  it("prints the prior-authorization sections and carries a long letter over", () => {
    const long = "The patient's neck pain limits work and sleep. ".repeat(300);
    const data: LetterDocument = { ...letter, kind: "prior_auth", clinic: null, insurerName: "", sections: { medical_necessity: long, treatment_plan: "12 sessions of acupuncture." } };
    const { text, pages } = extractText(buildLetter(kitFor(data), data), "prior-auth.pdf", false);
    expect(pages).toBeGreaterThan(1);
    expect(text).toContain("12 sessions of acupuncture.");
    expect(text).toContain("Provider");
    expect(text).not.toContain("To:");
  });

  it("dates in US English long form", () => {
    expect(letterDate(new Date(2026, 11, 15, 9))).toBe("December 15, 2026");
  });
});
