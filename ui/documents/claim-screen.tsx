import { useMemo, useRef, useState } from "react";
import { Link, useNavigate, useSearchParams } from "react-router-dom";

import { apiClient } from "../cloud/client";
import type { InsurancePlan } from "../cloud/types";
import type { CoverageMark } from "../coverage/coverage-count";
import { loadCoverage, noCoverage, visitCoverage } from "../coverage/coverage-load";
import { invokeCommand } from "../host/bridge";
import type { TextParams } from "../i18n/i18n";
import type { DictionaryKey } from "../i18n/keys";
import { useI18n } from "../i18n/use-i18n";
import { errorText } from "../lib/error-text";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { useOffline } from "../shell/connection";
import { localDateText } from "../shell/dates";
import { Field, Section } from "../shell/form-kit";
import { useLoad } from "../shell/use-load";
import { type ClaimInput, claimFileName, write837p } from "./claim-837p";
import { type ClaimError, claimInputFrom, loadPayer, markedFields, requiredFieldErrors } from "./claim-form";
import { centsText, lineCents, totalCents } from "./claim-money";
import { type ClaimFinding, type ClaimTextField, scrubClaim } from "./claim-scrubber";
import { planLabel } from "./compliance";
import "../shell/form-kit.css";
import "./claim.css";

/** The claim form for one visit: `/claim?visitId=…&patientId=…`. */
export function ClaimScreen() {
  const { t } = useI18n();
  const [query] = useSearchParams();
  const visitId = query.get("visitId") ?? "";
  const patientId = query.get("patientId") ?? "";
  useSetBreadcrumb([{ label: t("nav.patients"), to: "/patients" }, { label: t("claim.title") }]);

  const offline = useOffline();
  // Read with the connection as it is on opening: coming back online does not reload the edits.
  const sources = useLoad(async () => {
    const [visit, patient, profile] = await Promise.all([
      invokeCommand("get_visit", { id: visitId }),
      patientId ? invokeCommand("get_patient", { id: patientId }).catch(() => null) : null,
      invokeCommand("get_clinic_profile").catch(() => null),
    ]);
    if (!visit) return null;
    const [payer, coverage] = await Promise.all([
      loadPayer(apiClient, patient, offline),
      offline ? noCoverage : loadCoverage(visit.patient_id),
    ]);
    const mark = visitCoverage(coverage.plan, coverage, visit.date, localDateText(new Date()));
    return { input: claimInputFrom(visit, patient, profile, payer), past: mark?.past && coverage.plan ? { mark, plan: coverage.plan } : null };
  }, [visitId, patientId]);

  if (sources.status === "loading") return <p className="page-loading">{t("common.loading")}</p>;
  if (sources.status === "failed") {
    return (
      <p className="error-box" role="alert">
        {errorText(sources.error)}
      </p>
    );
  }
  if (!sources.value) return <p className="claim__missing">{t("claim.visitNotFound")}</p>;
  return (
    <ClaimForm
      key={`${visitId} ${patientId}`}
      start={sources.value.input}
      pastCoverage={sources.value.past}
      visitId={visitId}
      patientId={patientId}
    />
  );
}

/** A line of the error box: a failed rule, a scrubber finding, or the failed save. */
/** A line of the error box, kept as keys so that it follows a change of language; a host
 * failure keeps the host's own text. */
type ShownError = { label: DictionaryKey } & ({ message: DictionaryKey; params?: TextParams } | { text: string });

interface ClaimFormProps {
  start: ClaimInput;
  /** The visit's treatment when it falls past the yearly limit of the patient's plan. */
  pastCoverage: { mark: CoverageMark; plan: InsurancePlan } | null;
  visitId: string;
  patientId: string;
}

function ClaimForm({ start, pastCoverage, visitId, patientId }: ClaimFormProps) {
  const { t } = useI18n();
  const navigate = useNavigate();
  const [input, setInput] = useState(start);
  const [errors, setErrors] = useState<ClaimError[]>([]);
  const [shown, setShown] = useState<ShownError[]>([]);
  const [saving, setSaving] = useState(false);
  const top = useRef<HTMLDivElement>(null);
  const findings = useMemo(() => scrubClaim(input, localDateText(new Date())), [input]);
  const marked = markedFields(errors, findings);
  const visitPath = `/patients/${encodeURIComponent(patientId)}/visits/${encodeURIComponent(visitId)}`;

  const findingText = (finding: ClaimFinding) => t(finding.message, finding.params);
  const showErrors = (lines: ShownError[]) => {
    setShown(lines);
    // The layout's content pane scrolls, not the window: bring the form's top, with the box, into view.
    top.current?.scrollIntoView({ behavior: "smooth", block: "start" });
  };

  const generate = async () => {
    const failed = requiredFieldErrors(input);
    setErrors(failed);
    if (failed.length > 0 || findings.length > 0) {
      showErrors([
        ...failed.map((error) => ({ label: error.key, message: error.message })),
        ...findings.map(({ field, message, params }) => ({ label: fieldLabels[field], message, params })),
      ]);
      return;
    }
    setShown([]);
    setSaving(true);
    const filename = claimFileName(input);
    try {
      await invokeCommand("save_claim_file", { patientId, filename, content: write837p(input, () => new Date()) });
      navigate(`/claim/files?patientId=${encodeURIComponent(patientId)}&created=${encodeURIComponent(filename)}`);
    } catch (failure) {
      setSaving(false);
      showErrors([{ label: "claim.errorKey.file", text: errorText(failure, "Error") }]);
    }
  };

  // Findings under their field, in the error box's colours.
  const findingNotes = (own: ClaimFinding[]) =>
    own.map((finding) => (
      <span key={finding.message} className="error-box claim__finding" role="alert">
        {findingText(finding)}
      </span>
    ));

  const textField = (field: ClaimTextField, options: FieldOptions = {}) => {
    const own = findings.filter((finding) => finding.field === field);
    return (
      <Field label={t(fieldLabels[field])} required={!optionalFields.has(field)} wide={options.wide}>
        <input
          name={field}
          value={input[field]}
          placeholder={options.placeholder}
          aria-invalid={marked.has(field)}
          onChange={(event) => setInput({ ...input, [field]: event.target.value })}
        />
        {options.hint && <small className="claim__hint">{t(options.hint)}</small>}
        {findingNotes(own)}
      </Field>
    );
  };

  const addressRow = (street: ClaimTextField, city: ClaimTextField, state: ClaimTextField, zip: ClaimTextField) => (
    <>
      {textField(street, { wide: true })}
      <div className="claim__address-row form-field--wide">
        {textField(city)}
        {textField(state)}
        {textField(zip)}
      </div>
    </>
  );

  // The visit's codes, read-only: code, description and for a service its units and amount.
  const codeList = (field: CodeField, noneKey: DictionaryKey, rows: [string, string, string?][]) => (
    <div className="form-field form-field--wide">
      <span className="form-field__label">{t(fieldLabels[field])}</span>
      {rows.length === 0 ? (
        <p className="claim__none">{t(noneKey)}</p>
      ) : (
        <ul className="claim__codes" aria-label={t(fieldLabels[field])}>
          {rows.map(([code, description, amount], i) => (
            <li key={i}>
              <div className="claim__code-row">
                <code>{code}</code>
                <span>{description}</span>
                {amount && <span className="claim__amount">{amount}</span>}
              </div>
              {findingNotes(findings.filter((finding) => finding.field === field && finding.index === i))}
            </li>
          ))}
        </ul>
      )}
    </div>
  );

  return (
    <div className="claim" ref={top}>
      <div className="claim__head">
        <h1>{t("claim.title")}</h1>
        <Link to={visitPath}>{t("claim.backToVisit")}</Link>
      </div>
      {pastCoverage && (
        <div className="warning-box claim__coverage" data-testid="coverage-warning">
          <strong>{t("report.complianceWarn")} (1)</strong>
          <div>
            • {planLabel(pastCoverage.plan)}: {t("coverage.sessionOf", { n: pastCoverage.mark.number, limit: pastCoverage.mark.limit })}
          </div>
        </div>
      )}

      {shown.length > 0 && (
        <div className="error-box claim__errors" role="alert">
          <p>{t("report.claimValidationError")}</p>
          <ul>
            {shown.map((error, i) => (
              <li key={i}>
                {"• "}
                <strong>{t(error.label)}</strong>
                {": "}
                {"text" in error ? error.text : t(error.message, error.params)}
              </li>
            ))}
          </ul>
        </div>
      )}

      <div className="card claim__card">
        <Section title={t("claim.sectionProvider")}>
          {textField("provider_first_name")}
          {textField("provider_last_name")}
          {textField("clinic_name", { wide: true })}
          {addressRow("clinic_address_street", "clinic_address_city", "clinic_address_state", "clinic_address_zip")}
          {textField("clinic_phone")}
          <span />
          {textField("npi_number")}
          {textField("tax_id")}
          {textField("oa_submitter_id", { wide: true, hint: "settings.oaSubmitterIdHint" })}
        </Section>
      </div>

      <div className="card claim__card">
        <Section title={t("claim.sectionPatient")}>
          {textField("first_name")}
          {textField("last_name")}
          {textField("dob", { placeholder: "YYYY-MM-DD" })}
          {textField("gender")}
          {textField("insurance_policy")}
          {textField("insurance_group")}
          {addressRow("street", "city", "state", "zip")}
        </Section>
      </div>

      <div className="card claim__card">
        <Section title={t("claim.sectionPayer")}>
          {textField("payer_name", {
            wide: true,
            placeholder: "e.g. Aetna, UnitedHealthcare, BCBS",
            hint: "report.claimPayerNameHint",
          })}
          {textField("payer_id", { placeholder: "e.g. 60054, 06111", hint: "report.claimPayerIdHint" })}
          {textField("prior_auth", { placeholder: "e.g. AUTH123456", hint: "report.claimPriorAuthHint" })}
        </Section>
      </div>

      <div className="card claim__card">
        <Section title={t("claim.sectionServices")}>
          {textField("service_date", { placeholder: "YYYY-MM-DD" })}
          <span />
          {codeList(
            "icd10_codes",
            "claim.icd10Required",
            input.icd10_codes.map((dx) => [dx.code, dx.description]),
          )}
          {codeList(
            "cpt_codes",
            "claim.cptRequired",
            input.cpt_codes.map((line) => [
              line.code,
              line.description,
              `x${line.units} · $${centsText(lineCents(line.units, line.fee))}`,
            ]),
          )}
          <p className="claim__total form-field--wide">
            {t("claim.totalCharge")}: ${centsText(totalCents(input.cpt_codes))}
          </p>
        </Section>
      </div>

      <div className="claim__actions">
        <Link className="btn" to={visitPath}>
          {t("common.cancel")}
        </Link>
        <button type="button" className="btn btn--seal" disabled={saving} onClick={generate}>
          {saving ? t("common.loading") : t("report.claimGenerate")}
        </button>
      </div>
    </div>
  );
}

type CodeField = "icd10_codes" | "cpt_codes";

interface FieldOptions {
  wide?: boolean;
  placeholder?: string;
  hint?: DictionaryKey;
}

const optionalFields = new Set<ClaimTextField>(["gender", "insurance_group", "prior_auth"]);

/** Each field's label: the clinic's as on the settings screen, the patient's address alike. */
const fieldLabels: Record<ClaimFinding["field"], DictionaryKey> = {
  provider_first_name: "settings.providerFirstName",
  provider_last_name: "settings.providerLastName",
  clinic_name: "settings.clinicName",
  clinic_address_street: "settings.addressStreet",
  clinic_address_city: "settings.addressCity",
  clinic_address_state: "settings.addressState",
  clinic_address_zip: "settings.addressZip",
  clinic_phone: "settings.phone",
  npi_number: "settings.npi",
  tax_id: "settings.taxId",
  oa_submitter_id: "settings.oaSubmitterId",
  first_name: "patient.field.firstName",
  last_name: "patient.field.lastName",
  dob: "claim.patientDob",
  gender: "claim.patientGender",
  insurance_policy: "claim.memberIdLabel",
  insurance_group: "claim.groupLabel",
  street: "settings.addressStreet",
  city: "settings.addressCity",
  state: "settings.addressState",
  zip: "settings.addressZip",
  payer_name: "report.claimPayerName",
  payer_id: "report.claimPayerId",
  prior_auth: "report.claimPriorAuth",
  service_date: "claim.serviceDate",
  icd10_codes: "billing.icd10",
  cpt_codes: "billing.cpt",
};
