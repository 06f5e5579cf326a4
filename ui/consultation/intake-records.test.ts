import { describe, expect, it } from "vitest";

import { ApiError } from "../cloud/api-client";
import type { Patient, Visit } from "../host/records";
import { type IntakeForm, newIntakeForm, toggleZone } from "./intake-form";
import {
  ageOn,
  allergyList,
  buildDiagnosisRequest,
  buildVisitCreate,
  diagnoseFailureKey,
  prefillFromVisit,
  priorDiagnosisLines,
  pulseText,
  summaryLines,
  tongueText,
} from "./intake-records";

const today = "2025-03-03";

function patient(extra: Partial<Patient> = {}): Patient {
  return { id: "p1", name: "Li Wei", dob: null, gender: null, allergies: null, ...extra } as Patient;
}

function filledForm(): IntakeForm {
  let form = newIntakeForm(today);
  form = {
    ...form,
    chiefComplaint: " Low back pain ",
    painPre: 6,
    symptoms: ["insomnia", "fatigue"],
    tongue: { color: "淡白", coating: "薄白", shape: "齿痕", moisture: "润" },
    pulse: { rate: "72 bpm", quality: "弦,细" },
    positions: { ...form.positions, "left-关": "弦", "right-尺": "细" },
    illnessDuration: "3 months",
    pastHistory: "Hypertension",
    pregnant: true,
  };
  // Flagged out of order: the request still lists them tip, center, root, sides.
  form.zones = toggleZone(toggleZone(toggleZone(form.zones, "sides"), "root"), "tip");
  return form;
}

function visit(extra: Partial<Visit>): Visit {
  return {
    id: "v1",
    patient_id: "p1",
    date: "2025-02-01",
    time: null,
    duration_min: null,
    chief_complaint: null,
    symptoms: null,
    tongue: null,
    pulse: null,
    diagnosis: null,
    pain_scale_pre: null,
    created_at: "2025-02-01T09:00:00+00:00",
    ...extra,
  } as Visit;
}

describe("diagnosis request", () => {
  it("leaves absent values out rather than sending null", () => {
    const form = { ...newIntakeForm(today), chiefComplaint: "Headache" };
    expect(JSON.stringify(buildDiagnosisRequest(form, null, today))).toBe(
      '{"chief_complaint":"Headache","symptoms":[],"tongue":{"moisture":"适中"},"pulse":{},"is_pregnant":false}',
    );
  });

  it("sends every key in the service's order, zones tip, center, root, sides", () => {
    const request = buildDiagnosisRequest(
      filledForm(),
      patient({ dob: "1990-06-15", gender: "female", allergies: "Licorice, shellfish" }),
      today,
    );
    expect(JSON.stringify(request)).toBe(
      JSON.stringify({
        chief_complaint: " Low back pain ",
        symptoms: ["insomnia", "fatigue"],
        tongue: { color: "淡白", coating: "薄白", shape: "齿痕", moisture: "润", abnormal_zones: "tip,root,sides" },
        pulse: { rate: "72 bpm", quality: "弦,细" },
        duration: "3 months",
        patient_history: "Hypertension",
        allergies: ["Licorice", "shellfish"],
        is_pregnant: true,
        gender: "female",
        age: 34,
      }),
    );
  });

  it("sends no allergies, gender or age when the patient has none", () => {
    const request = buildDiagnosisRequest(filledForm(), patient({ allergies: " , " }), today);
    expect(Object.keys(request)).not.toContain("allergies");
    expect(Object.keys(request)).not.toContain("gender");
    expect(Object.keys(request)).not.toContain("age");
  });
});

describe("age", () => {
  it.each([
    ["2000-02-29", "2025-02-28", 24],
    ["2000-02-29", "2025-03-01", 25],
    ["2000-02-29", "2024-02-29", 24],
    ["1990-06-15", "2025-06-14", 34],
    ["1990-06-15", "2025-06-15", 35],
    ["2025-03-03", "2025-03-03", 0],
  ])("born %s is %i… on %s", (dob, on, age) => {
    expect(ageOn(dob, on)).toBe(age);
  });

  it("is unknown for a birth date that is not a date", () => {
    expect(ageOn("15/06/1990", today)).toBeNull();
  });
});

describe("allergies", () => {
  it("split at commas, trimmed, blanks dropped", () => {
    expect(allergyList(" penicillin, ,shellfish ,")).toEqual(["penicillin", "shellfish"]);
    expect(allergyList(null)).toEqual([]);
  });
});

describe("stored visit texts", () => {
  it("write the tongue and pulse keys in their fixed order", () => {
    const form = filledForm();
    expect(tongueText(form, true)).toBe(
      '{"color":"淡白","coating":"薄白","shape":"齿痕","moisture":"润",' +
        '"zones":{"tip":"abnormal","center":"","root":"abnormal","sides":"abnormal"},"has_photo":true}',
    );
    expect(pulseText(form)).toBe(
      '{"rate":"72 bpm","quality":"弦,细","positions":' +
        '{"left-寸":"","left-关":"弦","left-尺":"","right-寸":"","right-关":"","right-尺":"细"}}',
    );
  });

  it("an untouched tongue step still stores a normal moisture and no photo", () => {
    expect(tongueText(newIntakeForm(today), false)).toBe(
      '{"color":"","coating":"","shape":"","moisture":"适中","zones":{"tip":"","center":"","root":"","sides":""},"has_photo":false}',
    );
  });

  it("create the visit with the complaint as typed, pain, insurer and plan only when given", () => {
    const form = { ...filledForm(), insurerId: "aetna", planId: "aetna-ppo" };
    expect(buildVisitCreate(form, "p1", false)).toEqual({
      patient_id: "p1",
      date: today,
      time: "09:00",
      duration_min: 60,
      chief_complaint: " Low back pain ",
      symptoms: '["insomnia","fatigue"]',
      tongue: tongueText(form, false),
      pulse: pulseText(form),
      pain_scale_pre: 6,
      insurer_id: "aetna",
      insurance_plan_id: "aetna-ppo",
    });
    const bare = buildVisitCreate({ ...newIntakeForm(today), chiefComplaint: "x" }, "p1", false);
    expect(Object.keys(bare)).toEqual([
      "patient_id", "date", "time", "duration_min", "chief_complaint", "symptoms", "tongue", "pulse",
    ]);
    expect(buildVisitCreate({ ...newIntakeForm(today), painPre: 0 }, "p1", false).pain_scale_pre).toBe(0);
  });
});

describe("pre-fill from the latest visit", () => {
  const prior = visit({
    date: "2025-02-01",
    time: "14:30",
    duration_min: 45,
    chief_complaint: "Neck pain",
    symptoms: '["stiffness"]',
    tongue: '{"color":"红","coating":"黄","moisture":"润","zones":{"tip":"abnormal"},"has_photo":true}',
    pulse: '{"rate":"80","quality":"数","positions":{"left-寸":"数"}}',
    pain_scale_pre: 7,
    insurer_id: "aetna",
  });

  it("takes the slot, complaint, symptoms, tongue signs and pulse, and nothing else", () => {
    const form = prefillFromVisit(newIntakeForm(today), prior);
    expect(form).toMatchObject({
      date: today,
      time: "14:30",
      durationMin: 45,
      chiefComplaint: "Neck pain",
      symptoms: ["stiffness"],
      tongue: { color: "红", coating: "黄", shape: "", moisture: "润" },
      moistureSlider: 80,
      pulse: { rate: "80", quality: "数" },
      painPre: null,
      insurerId: "",
    });
    expect(form.zones.tip).toBe("");
    expect(form.positions["left-寸"]).toBe("");
  });

  it("skips each column that does not parse and keeps the rest", () => {
    const form = prefillFromVisit(
      newIntakeForm(today),
      visit({ chief_complaint: "Neck pain", symptoms: "[broken", tongue: "not json", pulse: '{"quality":"弦"}' }),
    );
    expect(form.symptoms).toEqual([]);
    expect(form.tongue).toEqual(newIntakeForm(today).tongue);
    expect(form.pulse).toEqual({ rate: "", quality: "弦" });
    expect(form.chiefComplaint).toBe("Neck pain");
  });

  it("a dry prior tongue sets the slider to 20; an unset slot keeps the defaults", () => {
    const form = prefillFromVisit(newIntakeForm(today), visit({ tongue: '{"moisture":"燥"}' }));
    expect(form.moistureSlider).toBe(20);
    expect(form.time).toBe("09:00");
    expect(form.durationMin).toBe(60);
  });
});

describe("summary lines", () => {
  const label = (part: string, value: string) => `${part}:${value}`;

  it("appear from their step on", () => {
    const form = filledForm();
    expect(summaryLines(form, 0, label)).toEqual([]);
    expect(summaryLines(form, 1, label).map((line) => line.key)).toEqual(["consult.summary.chief"]);
    expect(summaryLines(form, 4, label)).toEqual([
      { key: "consult.summary.chief", text: " Low back pain " },
      { key: "consult.summary.symptoms", text: "insomnia · fatigue" },
      { key: "consult.summary.tongue", text: "color:淡白 · coating:薄白 · shape:齿痕" },
      { key: "consult.summary.pulse", text: "弦,细" },
    ]);
  });

  it("cut the complaint at 80 characters and leave out a tongue without colour", () => {
    const form = { ...newIntakeForm(today), chiefComplaint: "痛".repeat(81) };
    const lines = summaryLines(form, 4, label);
    expect(lines[0].text).toBe(`${"痛".repeat(80)}...`);
    expect(lines.map((line) => line.key)).toEqual(["consult.summary.chief", "consult.summary.symptoms"]);
  });
});

describe("prior diagnosis", () => {
  const stored = JSON.stringify({
    patterns: [
      { pattern_name_cn: "肝郁气滞", pattern_name_en: "Liver Qi Stagnation", explanation: "肝失疏泄", explanation_en: "Stagnant qi" },
      { pattern_name_cn: "脾气虚", explanation: "脾虚" },
    ],
  });

  it("lists each pattern in the interface language", () => {
    expect(priorDiagnosisLines(stored, "en")).toEqual({ lines: ["Liver Qi Stagnation: Stagnant qi", "脾气虚: 脾虚"] });
    expect(priorDiagnosisLines(stored, "zh")).toEqual({ lines: ["肝郁气滞: 肝失疏泄", "脾气虚: 脾虚"] });
  });

  it("shows a text that is not JSON as it is", () => {
    expect(priorDiagnosisLines("Liver qi, see notes", "en")).toEqual({ raw: "Liver qi, see notes" });
  });
});

describe("diagnosis failures", () => {
  it.each([
    [new ApiError("Insufficient credits", 402), "consult.insufficient"],
    [new ApiError("Bad gateway", 502), "consult.aiError"],
    [new ApiError("Field 'chief_complaint' is required", 422), null],
    [new TypeError("Failed to fetch"), null],
  ])("%s reads as %s", (failure, key) => {
    expect(diagnoseFailureKey(failure)).toBe(key);
  });
});
