// The prior-authorization request and the appeal of a claim denial: data in, document out.

import type { LetterType } from "../../cloud/types";
import type { Patient } from "../../host/records";
import { letterSectionKeys } from "../letter-request";
import { PageWriter, given, left } from "./page-writer";
import type { PdfKit } from "./pdf-kit";
import type { DocumentClinic } from "./visit-layouts";

export interface LetterDocument {
  kind: LetterType;
  clinic: DocumentClinic | null;
  patient: Pick<Patient, "name" | "dob" | "insurance_policy">;
  insurerName: string;
  sections: Readonly<Record<string, string>>;
  today: Date;
}

/** Month name, day and year, as a US letter is dated. */
export function letterDate(today: Date): string {
  return today.toLocaleDateString("en-US", { month: "long", day: "numeric", year: "numeric" });
}

export function buildLetter(kit: PdfKit, data: LetterDocument): PageWriter {
  const page = new PageWriter(kit);
  const { clinic, patient, sections } = data;
  page.type(12, "bold").text(given(clinic?.clinic_name) ? clinic.clinic_name : "Clinic");
  page.y += 5;
  page.type(8);
  const contact = [
    given(clinic?.clinic_address) && clinic.clinic_address,
    given(clinic?.clinic_phone) && `Tel: ${clinic.clinic_phone}`,
    given(clinic?.clinic_fax) && `Fax: ${clinic.clinic_fax}`,
  ].filter(given);
  if (contact.length > 0) {
    page.text(contact.join("  |  "));
    page.y += 4;
  }
  if (given(clinic?.npi_number)) {
    page.text(`NPI: ${clinic.npi_number}`);
    page.y += 4;
  }
  page.rule(0.5);
  page.y += 8;

  page.type(9).text(`Date: ${letterDate(data.today)}`);
  page.y += 6;
  if (given(data.insurerName)) {
    page.text(`To: ${data.insurerName}`);
    page.y += 5;
  }
  if (given(sections.re_line)) {
    page.type(9, "bold").text(sections.re_line).type(9);
    page.y += 5;
  }
  page.text(`Patient: ${patient.name}`);
  if (given(patient.dob)) page.text(`DOB: ${patient.dob}`, 120);
  page.y += 4;
  if (given(patient.insurance_policy)) {
    page.text(`Policy: ${patient.insurance_policy}`);
    page.y += 4;
  }
  page.y += 4;

  for (const key of letterSectionKeys[data.kind].slice(1)) {
    const text = sections[key];
    if (!given(text)) continue;
    page.newPageBeyond(255);
    page.wrapped(text, 6);
  }

  page.y = Math.max(page.y + 6, 220);
  if (page.y > 270) page.newPage(220);
  page.text("Respectfully,");
  page.y += 10;
  page.rule(0.3, left, 80);
  page.y += 4;
  const name = given(clinic?.provider_name) ? clinic.provider_name : "Provider";
  page.text(given(clinic?.provider_credentials) ? `${name}, ${clinic.provider_credentials}` : name);
  page.y += 3;
  if (given(clinic?.npi_number)) {
    page.text(`NPI: ${clinic.npi_number}`);
    page.y += 3;
  }
  if (given(clinic?.state_license)) page.text(`License: ${clinic.state_license}`);
  return page;
}
