// The superbill, the SOAP note and the clinical report of one visit: data in, document out.

import type { DiagnosisResult, SoapTexts } from "../../cloud/types";
import type { ClinicProfile, Patient } from "../../host/records";
import { formatMoney, lineAmount, linesTotal } from "../money";
import { englishElse, type CptEntry, type Icd10Entry } from "../visit-columns";
import { PageWriter, given, left } from "./page-writer";
import type { PdfKit } from "./pdf-kit";

export type DocumentClinic = Pick<
  ClinicProfile,
  "clinic_name" | "clinic_address" | "clinic_phone" | "clinic_fax" | "npi_number" | "tax_id" | "provider_name" | "provider_credentials" | "state_license"
>;

export interface PainPoint {
  date: string;
  score: number;
}

export interface VisitDocument {
  clinic: DocumentClinic | null;
  patient: Pick<Patient, "name" | "dob" | "gender" | "insurance_policy">;
  visitDate: string;
  treatmentStart: string;
  treatmentEnd: string;
  painPre: number | null;
  painPost: number | null;
  icd10: readonly Icd10Entry[];
  cpt: readonly CptEntry[];
  soap: SoapTexts;
  /** Clinical report only: the points and the first formula as tables. */
  diagnosis: DiagnosisResult | null;
  /** Clinical report only: scored visits, oldest first. */
  painTrend: readonly PainPoint[];
}

/** The visits that carry a pre-treatment score, oldest first (the host lists newest first). */
export function painTrend(visits: readonly { date: string; pain_scale_pre: number | null }[]): PainPoint[] {
  return visits
    .filter((visit) => visit.pain_scale_pre !== null)
    .map((visit) => ({ date: visit.date, score: visit.pain_scale_pre as number }))
    .reverse();
}

const filledCell = "█";
const emptyCell = "░";
/** The signs the clinical report prints beyond its data, for choosing its fonts. */
export const clinicalSigns = filledCell + emptyCell;

export function painBar(score: number): string {
  const filled = Math.min(10, Math.max(0, Math.round(score)));
  return filledCell.repeat(filled) + emptyCell.repeat(10 - filled);
}

function treatmentTime(data: VisitDocument): string | null {
  return given(data.treatmentStart) && given(data.treatmentEnd) ? `Time: ${data.treatmentStart} – ${data.treatmentEnd}` : null;
}

function codeLines(page: PageWriter, icd10: readonly Icd10Entry[]): void {
  icd10.forEach((entry, index) => {
    page.text(`${index + 1}. ${entry.code} — ${entry.description}`, 20);
    page.y += 4;
  });
}

function cptTable(page: PageWriter, cpt: readonly CptEntry[], fontSize: number, padding: number): void {
  page.table({
    head: ["Code", "Description", "Units", "Fee", "Total"],
    body: cpt.map((line) => [line.code, line.description, String(line.units), formatMoney(line.fee), formatMoney(lineAmount(line))]),
    foot: ["", "", "", "Total:", formatMoney(linesTotal(cpt))],
    fontSize,
    padding,
  });
}

function providerLine(clinic: DocumentClinic | null): string {
  const name = given(clinic?.provider_name) ? clinic.provider_name : "Provider";
  return given(clinic?.provider_credentials) ? `${name}, ${clinic.provider_credentials}` : name;
}

export function buildSuperbill(kit: PdfKit, data: VisitDocument): PageWriter {
  const page = new PageWriter(kit);
  const { clinic, patient } = data;
  page.type(16, "bold").centred(given(clinic?.clinic_name) ? clinic.clinic_name : "Clinic");
  page.y += 6;
  page.type(9);
  const contact = [given(clinic?.clinic_phone) && `Tel: ${clinic.clinic_phone}`, given(clinic?.clinic_fax) && `Fax: ${clinic.clinic_fax}`].filter(given);
  for (const line of [
    given(clinic?.clinic_address) ? clinic.clinic_address : null,
    contact.length > 0 ? contact.join("  |  ") : null,
    given(clinic?.npi_number) ? `NPI: ${clinic.npi_number}` : null,
    given(clinic?.tax_id) ? `Tax ID: ${clinic.tax_id}` : null,
  ]) {
    if (!line) continue;
    page.centred(line);
    page.y += 4;
  }
  page.y += 2;
  page.rule(0.5);
  page.y += 6;

  page.type(14, "bold").centred("SUPERBILL");
  page.y += 8;

  page.type(10);
  page.text(`Patient: ${patient.name}`).text(`Date: ${data.visitDate}`, 140);
  page.y += 5;
  if (given(patient.dob)) page.text(`DOB: ${patient.dob}`);
  const time = treatmentTime(data);
  if (time) page.text(time, 140);
  page.y += 5;
  if (given(patient.gender)) page.text(`Gender: ${patient.gender}`);
  if (given(patient.insurance_policy)) page.text(`Policy: ${patient.insurance_policy}`, 140);
  page.y += 8;

  if (data.icd10.length > 0) {
    page.type(10, "bold").text("Diagnosis (ICD-10):");
    page.y += 5;
    page.type(9);
    codeLines(page, data.icd10);
    page.y += 3;
  }
  if (data.cpt.length > 0) {
    page.type(10, "bold").text("Procedures (CPT):");
    page.y += 2;
    cptTable(page, data.cpt, 9, 2);
    page.y += 10;
  }

  page.y = Math.max(page.y, 230);
  page.rule(0.3, left, 80);
  page.y += 4;
  page.type(9).text(providerLine(clinic));
  page.y += 4;
  if (given(clinic?.npi_number)) page.text(`NPI: ${clinic.npi_number}`);
  if (given(clinic?.state_license)) {
    page.y += 4;
    page.text(`License: ${clinic.state_license}`);
  }
  page.y += 4;
  page.text(`Date: ${data.visitDate}`);
  return page;
}

function pointRows(diagnosis: DiagnosisResult): string[][] {
  return (diagnosis.acupuncture_treatment ?? []).map((point) => [
    englishElse(point.point_name_en, point.point_name_cn),
    point.point_code ?? "",
    englishElse(point.meridian_en, point.meridian),
    englishElse(point.indication_en, point.indication),
    englishElse(point.technique_en, point.technique),
  ]);
}

/** The SOAP note, or with `clinical` the clinical report with its treatment tables and pain trend. */
export function buildSoapNote(kit: PdfKit, data: VisitDocument, clinical: boolean): PageWriter {
  const page = new PageWriter(kit);
  const { clinic, patient } = data;
  page.type(14, "bold").centred(given(clinic?.clinic_name) ? clinic.clinic_name : "Clinic");
  page.y += 5;
  page.type(8);
  for (const line of [given(clinic?.clinic_address) ? clinic.clinic_address : null, given(clinic?.npi_number) ? `NPI: ${clinic.npi_number}` : null]) {
    if (!line) continue;
    page.centred(line);
    page.y += 4;
  }
  page.rule(0.5);
  page.y += 6;

  page.type(13, "bold").centred(clinical ? "CLINICAL REPORT" : "SOAP NOTE");
  page.y += 7;

  page.type(9);
  page.text(`Patient: ${patient.name}`).text(`Date: ${data.visitDate}`, 140);
  page.y += 4;
  if (given(patient.dob)) page.text(`DOB: ${patient.dob}`);
  if (given(patient.gender)) page.text(`Gender: ${patient.gender}`, 80);
  const time = treatmentTime(data);
  if (time) page.text(time, 140);
  page.y += 4;
  if (given(patient.insurance_policy)) page.text(`Policy: ${patient.insurance_policy}`);
  page.y += 6;

  if (data.painPre !== null || data.painPost !== null) {
    page.type(9, "bold").text("Pain Assessment:");
    page.y += 4;
    page.type(9);
    if (data.painPre !== null) page.text(`Pre-treatment: ${data.painPre}/10`, 20);
    if (data.painPost !== null) page.text(`Post-treatment: ${data.painPost}/10`, 80);
    page.y += 6;
  }

  const sections: [string, string][] = [
    ["SUBJECTIVE (S)", data.soap.soapS],
    ["OBJECTIVE (O)", data.soap.soapO],
    ["ASSESSMENT (A)", data.soap.soapA],
    ["PLAN (P)", data.soap.soapP],
  ];
  for (const [label, text] of sections) {
    page.newPageBeyond(clinical ? 255 : 260);
    page.type(10, "bold").text(label);
    page.y += 1;
    page.rule(0.2);
    page.y += 4;
    page.type(9).wrapped(text.trim() ? text : "—", clinical ? 4 : 5);
  }

  if (clinical && data.diagnosis) {
    const points = pointRows(data.diagnosis);
    if (points.length > 0) {
      page.newPageBeyond(220);
      page.type(10, "bold").text("Acupuncture Points:");
      page.y += 2;
      page.table({ head: ["Point", "Code", "Meridian", "Indication", "Technique"], body: points, fontSize: 8, padding: 1.5 });
      page.y += 6;
    }
    const herbal = data.diagnosis.herbal_treatment[0];
    if (herbal) {
      page.newPageBeyond(240);
      const name = herbal.formula_name_en ? `${herbal.formula_name_en} (${herbal.formula_name_cn})` : herbal.formula_name_cn;
      page.type(10, "bold").text(`Herbal Formula: ${name}`);
      page.y += 2;
      page.table({
        head: ["Herb", "Dosage"],
        body: (herbal.composition ?? []).map((entry) => [entry.herb_en ? `${entry.herb_en} (${entry.herb})` : entry.herb, entry.dosage ?? ""]),
        fontSize: 8,
        padding: 1.5,
      });
      page.y += 6;
    }
  }

  if (data.icd10.length > 0) {
    page.newPageBeyond(250);
    page.type(10, "bold").text("Diagnosis Codes (ICD-10):");
    page.y += 5;
    page.type(9);
    codeLines(page, data.icd10);
    page.y += 2;
  }
  if (data.cpt.length > 0) {
    page.newPageBeyond(240);
    page.type(10, "bold").text("Procedures (CPT):");
    page.y += 2;
    cptTable(page, data.cpt, 8, 1.5);
    page.y += 6;
  }

  if (clinical && data.painTrend.length > 1) {
    page.newPageBeyond(250);
    page.type(10, "bold").text("Pain Trend:");
    page.y += 5;
    page.type(8);
    for (const point of data.painTrend) {
      if (page.y > 285) page.newPage();
      page.text(`${point.date}  ${painBar(point.score)}  ${point.score}/10`, 20);
      page.y += 4;
    }
    page.y += 4;
  }

  page.y = Math.max(page.y + 10, 240);
  if (page.y > 275) page.newPage(240);
  page.rule(0.3, left, 80);
  page.y += 4;
  page.type(8).text(providerLine(clinic));
  page.y += 3;
  if (given(clinic?.npi_number)) {
    page.text(`NPI: ${clinic.npi_number}`);
    page.y += 3;
  }
  if (given(clinic?.state_license)) {
    page.text(`License: ${clinic.state_license}`);
    page.y += 3;
  }
  page.text(`Date: ${data.visitDate}`);
  return page;
}
