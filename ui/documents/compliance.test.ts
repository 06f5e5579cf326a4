import { describe, expect, it } from "vitest";
import type { InsurancePlan } from "../cloud/types";
import { complianceWarnings, type ComplianceInput } from "./compliance";

const strictPlan: InsurancePlan = {
  id: "p1",
  name: "Navigate HMO",
  insurer_id: "uhc",
  insurer_name: "UnitedHealthcare",
  coverage_rules: { time_documentation: true, modifiers: ["GP", "59"], covered_icd10_prefixes: ["M54", "G44"], min_pain_duration_weeks: 6 },
  session_limits: { max_per_year: 12 },
  referral_rules: { required: true },
};

const base: ComplianceInput = {
  plan: strictPlan,
  treatmentStart: "09:00",
  treatmentEnd: "",
  icd10: [{ code: "M54.2", description: "Cervicalgia" }, { code: "R51", description: "Headache" }, { code: "F41.1", description: "Anxiety" }],
  painPre: null,
  npi: "",
};

describe("complianceWarnings", () => {
  it("lists all eight warnings in order", () => {
    expect(complianceWarnings({ ...base, icd10: base.icd10 })).toEqual([
      "UnitedHealthcare — Navigate HMO: Treatment start/end times are required for timed CPT codes",
      "UnitedHealthcare — Navigate HMO: Required CPT modifiers — GP, 59. Verify they are appended to your codes.",
      "UnitedHealthcare — Navigate HMO: ICD-10 codes may not be covered — R51, F41.1",
      "UnitedHealthcare — Navigate HMO: Max 12 sessions/year. Verify patient hasn't exceeded limit.",
      "UnitedHealthcare — Navigate HMO: Referral from PCP may be required.",
      "UnitedHealthcare — Navigate HMO: Pain duration of 6+ weeks must be documented.",
      "Missing NPI number in clinic settings",
    ]);
    expect(complianceWarnings({ ...base, icd10: [] }).at(-1)).toBe("No ICD-10 diagnosis codes — required for insurance claims");
  });

  it("says nothing when the visit meets a lenient plan", () => {
    const lenient: InsurancePlan = { ...strictPlan, coverage_rules: { time_documentation: false, modifiers: [] }, session_limits: {}, referral_rules: { required: false } };
    expect(complianceWarnings({ ...base, plan: lenient, npi: "1234567893" })).toEqual([]);
  });

  it.each([
    ["past coverage, the count replaces the request to verify", { number: 13, limit: 12, past: true }, ["UnitedHealthcare — Navigate HMO: Session 13 of 12 covered this year"]],
    ["within coverage, nothing is left to verify", { number: 12, limit: 12, past: false }, []],
  ])("with the visit counted: %s", (_case, mark, expected) => {
    const limitOnly: InsurancePlan = { ...strictPlan, coverage_rules: {}, referral_rules: {} };
    const coverage = { mark, text: `Session ${mark.number} of ${mark.limit} covered this year` };
    expect(complianceWarnings({ ...base, plan: limitOnly, npi: "1", coverage })).toEqual(expected);
  });

  it("checks only the clinic and the codes without a plan", () => {
    expect(complianceWarnings({ ...base, plan: null, treatmentEnd: "", icd10: [] })).toEqual([
      "Missing NPI number in clinic settings",
      "No ICD-10 diagnosis codes — required for insurance claims",
    ]);
  });

  it.each([
    ["an empty prefix list flags every code", [], "M54.2, R51, F41.1"],
    ["a longer prefix is matched from the start", ["M54.2", "R5"], "F41.1"],
  ])("%s", (_case, prefixes, flagged) => {
    const plan = { ...strictPlan, coverage_rules: { covered_icd10_prefixes: prefixes } };
    expect(complianceWarnings({ ...base, plan, npi: "1" })).toContain(`UnitedHealthcare — Navigate HMO: ICD-10 codes may not be covered — ${flagged}`);
  });

  it("asks for times when either is missing and for pain documentation only without a score", () => {
    const times = (start: string, end: string) =>
      complianceWarnings({ ...base, treatmentStart: start, treatmentEnd: end }).some((w) => w.includes("start/end times"));
    expect([times("09:00", "09:45"), times("", "09:45"), times("09:00", "")]).toEqual([false, true, true]);
    expect(complianceWarnings({ ...base, painPre: 0 }).some((w) => w.includes("Pain duration"))).toBe(false);
  });
});
