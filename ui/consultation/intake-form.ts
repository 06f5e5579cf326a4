// The consultation intake as the screen holds it, and the edits its controls make. Nothing here
// is saved: the request and the stored visit texts are built from this in intake-records.ts.

export const tongueColors = [
  { value: "淡红", swatch: "#e8a0a0" },
  { value: "红", swatch: "#d04040" },
  { value: "深红", swatch: "#8b1a1a" },
  { value: "紫", swatch: "#7b2d8b" },
  { value: "淡白", swatch: "#f0d0d0" },
] as const;

/** The tongue body's fill while no colour is chosen. */
export const defaultTongueSwatch = "#e8a0a0";

export const tongueCoatings = [
  { value: "薄白", glyph: "░" },
  { value: "白厚", glyph: "▓" },
  { value: "黄", glyph: "▒" },
  { value: "黄厚", glyph: "█" },
  { value: "灰黑", glyph: "▪" },
  { value: "无苔", glyph: "○" },
] as const;

export const tongueShapes = ["正常", "胖大", "瘦薄", "齿痕", "裂纹", "歪斜"] as const;

export const pulseQualities = [
  "浮", "沉", "迟", "数", "虚", "实", "滑", "涩", "弦", "紧", "洪", "细", "濡", "弱", "微", "代",
] as const;

export const tongueZones = ["tip", "center", "root", "sides"] as const;
export type TongueZone = (typeof tongueZones)[number];

export type Hand = "left" | "right";
export const pulsePositions = ["寸", "关", "尺"] as const;
export type PulsePosition = (typeof pulsePositions)[number];
export type PulsePositionKey = `${Hand}-${PulsePosition}`;
export const pulsePositionKeys: readonly PulsePositionKey[] = [
  "left-寸", "left-关", "left-尺", "right-寸", "right-关", "right-尺",
];

export type Moisture = "燥" | "适中" | "润";

export interface TongueSigns {
  color: string;
  coating: string;
  shape: string;
  moisture: string;
}

export interface IntakeForm {
  /** The slot: `YYYY-MM-DD`, `HH:MM` and minutes. */
  date: string;
  time: string;
  durationMin: number;
  insurerId: string;
  planId: string;
  chiefComplaint: string;
  /** 0–10, or null while the slider was never moved. */
  painPre: number | null;
  symptoms: string[];
  tongue: TongueSigns;
  /** A zone is flagged when its value is "abnormal". */
  zones: Record<TongueZone, "" | "abnormal">;
  moistureSlider: number;
  pulse: { rate: string; quality: string };
  positions: Record<PulsePositionKey, string>;
  hand: Hand;
  illnessDuration: string;
  pastHistory: string;
  pregnant: boolean;
}

/** A fresh intake on `today`; moisture reads "适中" at once, as the untouched slider says. */
export function newIntakeForm(today: string): IntakeForm {
  return {
    date: today,
    time: "09:00",
    durationMin: 60,
    insurerId: "",
    planId: "",
    chiefComplaint: "",
    painPre: null,
    symptoms: [],
    tongue: { color: "", coating: "", shape: "", moisture: moistureFor(50) },
    zones: { tip: "", center: "", root: "", sides: "" },
    moistureSlider: 50,
    pulse: { rate: "", quality: "" },
    positions: { "left-寸": "", "left-关": "", "left-尺": "", "right-寸": "", "right-关": "", "right-尺": "" },
    hand: "left",
    illnessDuration: "",
    pastHistory: "",
    pregnant: false,
  };
}

/** Below 35 is dry, above 65 moist, 35 to 65 inclusive normal. */
export function moistureFor(slider: number): Moisture {
  if (slider < 35) return "燥";
  if (slider > 65) return "润";
  return "适中";
}

/** The slider and the moisture it gives, moved together. */
export function withMoistureSlider(form: IntakeForm, slider: number): IntakeForm {
  return { ...form, moistureSlider: slider, tongue: { ...form.tongue, moisture: moistureFor(slider) } };
}

/** A chip click: the quality leaves the comma-joined list when present, else joins its end. */
export function toggleQuality(quality: string, chosen: string): string {
  const list = quality.split(",").filter((item) => item !== "");
  const at = list.indexOf(chosen);
  if (at >= 0) list.splice(at, 1);
  else list.push(chosen);
  return list.join(",");
}

export function toggleZone(zones: IntakeForm["zones"], zone: TongueZone): IntakeForm["zones"] {
  return { ...zones, [zone]: zones[zone] === "abnormal" ? "" : "abnormal" };
}

/** Appends the trimmed text; a blank entry leaves the list as it is. Repeats are kept. */
export function addSymptom(symptoms: readonly string[], text: string): string[] {
  const entry = text.trim();
  return entry === "" ? [...symptoms] : [...symptoms, entry];
}

export function removeSymptom(symptoms: readonly string[], index: number): string[] {
  return symptoms.filter((_, at) => at !== index);
}

/** A new insurer always clears the chosen plan. */
export function withInsurer(form: IntakeForm, insurerId: string): IntakeForm {
  return { ...form, insurerId, planId: "" };
}

/** The Submit and Next rules: a complaint of white space only counts as none. */
export function hasComplaint(form: IntakeForm): boolean {
  return form.chiefComplaint.trim() !== "";
}
