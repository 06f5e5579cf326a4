// The parts the reports' and the letters' paper previews share: the clinic's letterhead and the
// signer's lines under the signature rule.

import type { ClinicProfile } from "../host/records";
import { clinicAddress } from "./letter-request";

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
