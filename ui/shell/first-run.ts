import { useEffect, useState } from "react";
import { useNavigate } from "react-router-dom";

import { invokeCommand } from "../host/bridge";
import type { ClinicProfile, ClinicProfileFields } from "../host/records";
import { useLoad } from "./use-load";

/** Set once the practitioner has been led to the clinic settings; the lead is never repeated. */
export const FIRST_RUN_KEY = "velmora.firstRunLed";

/** The navigation state that makes the settings screen show its welcome notice. */
export interface FirstRunState {
  firstRun: true;
}

/**
 * A clinic without any particulars: no profile yet, or one whose every field is blank. The
 * default CPT list does not count, since the settings screen offers built-in codes anyway.
 */
export function profileIsEmpty(profile: ClinicProfile | null): boolean {
  if (!profile) return true;
  const fields = Object.keys(profile).filter(
    (key): key is keyof ClinicProfileFields => key !== "id" && key !== "updated_at" && key !== "default_cpt_codes",
  );
  return fields.every((key) => !profile[key]?.trim());
}

/**
 * Once per installation, a clinic with an empty profile is taken to the settings screen: the
 * superbill, the letters and the claims all print the clinic's particulars. A profile that
 * cannot be read leads nowhere and is asked again on the next start.
 */
export function useFirstRunLead(storage: Storage = window.localStorage): void {
  const navigate = useNavigate();
  const [due] = useState(() => !storage.getItem(FIRST_RUN_KEY));
  const profile = useLoad(async () => (due ? invokeCommand("get_clinic_profile") : undefined), [due]);
  useEffect(() => {
    if (profile.status !== "ready" || profile.value === undefined || storage.getItem(FIRST_RUN_KEY)) return;
    storage.setItem(FIRST_RUN_KEY, "1");
    const state: FirstRunState = { firstRun: true };
    if (profileIsEmpty(profile.value)) navigate("/settings", { state });
  }, [profile, navigate, storage]);
}
