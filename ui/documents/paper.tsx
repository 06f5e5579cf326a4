// What the reports and letters screens share: the breadcrumb down to the visit, and on the paper
// preview the clinic's letterhead and the signer's lines under the signature rule.

import type { ClinicProfile, Patient, Visit } from "../host/records";
import type { Translate } from "../i18n/i18n";
import type { BreadcrumbItem } from "../shell/breadcrumbs";
import { patientDetailPath } from "../shell/patient-link";
import { clinicAddress } from "./letter-request";
import "./documents.css";

/** Patients › the patient › the visit › `last`; only the first and the last until the visit is read. */
export function visitDocumentTrail(t: Translate, found: { patient: Patient; visit: Visit } | null, last: string): BreadcrumbItem[] {
  const patients = { label: t("nav.patients"), to: "/patients" };
  if (!found) return [patients, { label: last }];
  const { patient, visit } = found;
  return [
    patients,
    { label: patient.name, to: patientDetailPath(patient.id) },
    { label: `${t("visit.title")} ${visit.date}`, to: `/patients/${patient.id}/visits/${visit.id}` },
    { label: last },
  ];
}

interface PaperProps {
  profile: ClinicProfile | null;
}

/** `addressStandIn` is shown where the clinic has no address; without it the line is left out. */
export function PaperLetterhead({ profile, addressStandIn }: PaperProps & { addressStandIn?: string }) {
  const address = clinicAddress(profile) || addressStandIn;
  return (
    <header className="paper__letterhead">
      <div className="paper__clinic">{profile?.clinic_name || "Clinic Name"}</div>
      {address && <div>{address}</div>}
      {(profile?.clinic_phone || profile?.clinic_fax) && (
        <div>
          {profile?.clinic_phone && `Tel: ${profile.clinic_phone}`}
          {profile?.clinic_fax && ` | Fax: ${profile.clinic_fax}`}
        </div>
      )}
      <div>NPI: {profile?.npi_number ?? ""}</div>
    </header>
  );
}

export function PaperSigner({ profile }: PaperProps) {
  return (
    <>
      <div>
        {profile?.provider_name || "Provider Name"}
        {profile?.provider_credentials && `, ${profile.provider_credentials}`}
      </div>
      {profile?.npi_number && <div>NPI: {profile.npi_number}</div>}
      {profile?.state_license && <div>License: {profile.state_license}</div>}
    </>
  );
}
