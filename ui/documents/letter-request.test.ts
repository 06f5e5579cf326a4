import { describe, expect, it } from "vitest";
import type { DiagnosisResult } from "../cloud/types";
import type { ClinicProfile, Patient, PlanSession } from "../host/records";
import { buildLetterRequest, clinicAddress, requestedServices, tonguePulse, type LetterInput } from "./letter-request";
import { readRecord } from "./visit-columns";

const patient = { id: "p1", name: "张伟", dob: "1980-05-01", insurance_policy: null } as Patient;

const emptyProfile = {
  clinic_name: null, clinic_address: null, clinic_address_street: null, clinic_address_city: null,
  clinic_address_state: null, clinic_address_zip: null, clinic_phone: null, clinic_fax: null,
  provider_name: null, provider_credentials: null, npi_number: null,
} as unknown as ClinicProfile;

const diagnosis: DiagnosisResult = {
  patterns: [],
  herbal_treatment: [{ formula_name_cn: "逍遥散", rationale: "", composition: [] }],
  acupuncture_treatment: [
    { point_name_cn: "太冲", point_name_en: "Taichong", point_code: "LR3", indication: "疏肝", indication_en: "Spreads liver qi" },
    { point_name_cn: "阿是穴", indication: "局部痛" },
  ],
  safety_warnings: [],
};

const input: LetterInput = {
  kind: "prior_auth",
  patient: { ...patient, dob: null },
  chiefComplaint: "",
  diagnosis: null,
  tongue: null,
  pulse: null,
  painPre: null,
  painPost: null,
  icd10: [],
  cpt: [],
  sessionsRequested: 12,
  treatmentFrequency: "",
  denialReason: "",
  denialDate: "",
  claimReference: "",
  insurerName: "",
  plan: null,
  profile: emptyProfile,
};

describe("buildLetterRequest", () => {
  it("sends only the keys that always go when nothing else is known", () => {
    expect(buildLetterRequest(input)).toEqual({
      letter_type: "prior_auth",
      patient_name: "张伟",
      diagnosis_codes: [],
      cpt_codes: [],
      sessions_requested: 12,
      treatment_frequency: "",
    });
  });

  it("sends an appeal's texts, the codes without fees, pain scores and the clinic", () => {
    const request = buildLetterRequest({
      ...input,
      kind: "appeal",
      patient,
      chiefComplaint: "Neck pain",
      diagnosis,
      tongue: readRecord(JSON.stringify({ color: "红", coating: "薄白", shape: "", zones: { tip: "abnormal" }, has_photo: true })),
      pulse: readRecord(JSON.stringify({ rate: "", quality: "弦", positions: {} })),
      painPre: 6,
      painPost: null,
      icd10: [{ code: "M54.2", description: "Cervicalgia" }],
      cpt: [{ code: "97810", description: "Acupuncture", units: 1, fee: 80 }],
      denialReason: "Not necessary",
      claimReference: "CLM-9",
      insurerName: "Aetna",
      plan: { id: "x", name: "HMO", insurer_id: "aetna", insurer_name: "Aetna", prior_auth_rules: { required: true } },
      profile: { ...emptyProfile, clinic_name: "Harmony", clinic_address_city: "Oakland", clinic_address_state: "CA", npi_number: "1234567893" },
    });
    expect(request).toEqual({
      letter_type: "appeal",
      patient_name: "张伟",
      patient_dob: "1980-05-01",
      diagnosis_codes: [{ code: "M54.2", description: "Cervicalgia" }],
      cpt_codes: [{ code: "97810", description: "Acupuncture", units: 1 }],
      chief_complaint: "Neck pain",
      treatment_summary: "Taichong (LR3): Spreads liver qi; 阿是穴: 局部痛\nFormula: 逍遥散",
      tongue_pulse: "Tongue: color: 红, coating: 薄白; Pulse: quality: 弦",
      pain_scores: { pre: 6 },
      denial_reason: "Not necessary",
      claim_reference: "CLM-9",
      insurer_name: "Aetna",
      prior_auth_rules: { required: true },
      provider_npi: "1234567893",
      clinic_name: "Harmony",
      clinic_address: "Oakland, CA",
    });
  });

  it("leaves out empty plan rules and keeps a post score of 0", () => {
    for (const rules of [null, "", {}, []]) {
      const plan = { id: "x", name: "HMO", insurer_id: "a", insurer_name: "A", prior_auth_rules: rules };
      expect(buildLetterRequest({ ...input, plan })).not.toHaveProperty("prior_auth_rules");
    }
    expect(buildLetterRequest({ ...input, painPre: 5, painPost: 0 }).pain_scores).toEqual({ pre: 5, post: 0 });
  });
});

describe("clinicAddress and tonguePulse", () => {
  it("prefers the one-line address", () => {
    expect(clinicAddress({ ...emptyProfile, clinic_address: "1 Main St, Oakland", clinic_address_city: "X" })).toBe("1 Main St, Oakland");
    expect(clinicAddress({ ...emptyProfile, clinic_address: " ", clinic_address_street: "1 Main St", clinic_address_zip: "94601" })).toBe("1 Main St, 94601");
    expect(clinicAddress(emptyProfile)).toBe("");
  });

  it("writes each part only when its record exists", () => {
    expect(tonguePulse(null, { rate: "72" })).toBe("Pulse: rate: 72");
    expect(tonguePulse({ zones: {} }, null)).toBe("Tongue: ");
    expect(tonguePulse(null, null)).toBe("");
  });
});

describe("requestedServices", () => {
  const session = (kind: string, completed: string | null) => ({ kind, completed_at: completed }) as PlanSession;
  const open = (count: number) => Array.from({ length: count }, () => session("acupuncture", null));

  it("counts open acupuncture sessions and rounds the weeks up", () => {
    const sessions = [...open(9), session("acupuncture", "2026-03-01T10:00:00+00:00"), session("herb_refill", null)];
    expect(requestedServices(2, sessions)).toEqual({ sessionsRequested: 9, treatmentFrequency: "2x/week for 5 weeks" });
    expect(requestedServices(0, open(3))).toEqual({ sessionsRequested: 3, treatmentFrequency: null });
  });

  it("gives nothing without open acupuncture sessions", () => {
    expect(requestedServices(2, [session("acupuncture", "2026-03-01T10:00:00+00:00"), session("herb_refill", null)])).toBeNull();
  });
});
