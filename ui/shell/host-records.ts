// Host records as the bridge carries them: snake_case keys, every key present, null when absent.

export interface Patient {
  id: string;
  name: string;
  first_name: string | null;
  last_name: string | null;
  dob: string | null;
  gender: string | null;
  constitution: string | null;
  allergies: string | null;
  notes: string | null;
  insurance_id: string | null;
  insurance_policy: string | null;
  insurance_group: string | null;
  insurance_plan_id: string | null;
  phone: string | null;
  email: string | null;
  address: string | null;
  medical_history: string | null;
  emergency_contact: string | null;
  insurance_card_front: string | null;
  insurance_card_back: string | null;
  created_at: string;
}

export interface PlanSession {
  id: string;
  plan_id: string;
  patient_id: string;
  kind: string;
  scheduled_date: string;
  scheduled_time: string | null;
  duration_min: number | null;
  completed_at: string | null;
  notes: string | null;
}

export interface ClinicProfileFields {
  clinic_name: string | null;
  clinic_address: string | null;
  clinic_address_street: string | null;
  clinic_address_city: string | null;
  clinic_address_state: string | null;
  clinic_address_zip: string | null;
  clinic_phone: string | null;
  clinic_fax: string | null;
  provider_name: string | null;
  provider_first_name: string | null;
  provider_last_name: string | null;
  provider_credentials: string | null;
  npi_number: string | null;
  state_license: string | null;
  tax_id: string | null;
  oa_submitter_id: string | null;
  default_cpt_codes: string | null;
}

export interface ClinicProfile extends ClinicProfileFields {
  id: string;
  updated_at: string;
}

/** The save record: absent members are written as NULL. */
export type ClinicProfileUpdate = Partial<ClinicProfileFields>;

export interface PlanSessionWithPatient extends PlanSession {
  patient_name: string;
}
