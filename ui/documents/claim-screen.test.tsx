import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { localisation } from "../i18n/i18n";
import { type FakeBridge, installFakeBridge } from "../testing/fake-bridge";
import { failure, installFakeCloud } from "../testing/fake-cloud-fetch";
import { ClaimScreen } from "./claim-screen";

const visit = {
  id: "v1",
  patient_id: "p1",
  date: "2025-03-04",
  icd10_codes: JSON.stringify([{ code: "M54.50", description: "Low back pain, unspecified" }]),
  cpt_codes: JSON.stringify([
    { code: "97810", description: "Acupuncture, initial 15 min", units: 1, fee: 80 },
    { code: "97811", description: "Acupuncture, each addl 15 min", units: 3, fee: 19.99 },
  ]),
};

const patient = {
  id: "p1",
  name: "Mary Ann O'Neil",
  first_name: "Mary Ann",
  last_name: "O'Neil",
  dob: "1980-07-15",
  gender: "female",
  insurance_policy: "W123456789",
  insurance_group: "GRP001",
  insurance_id: "aetna",
  insurance_plan_id: "aetna-choice-pos-ii",
  address: JSON.stringify({ street: "22 Oak Ave", city: "Sonoma", state: "CA", zip: "95476" }),
};

const profile = {
  clinic_name: "Harmony Acupuncture",
  clinic_phone: "707-555-0142",
  npi_number: "1234567893",
  tax_id: "12-3456789",
  oa_submitter_id: "OA12345",
  provider_first_name: "Lin",
  provider_last_name: "Zhou",
  clinic_address_street: "1 Elm St",
  clinic_address_city: "Napa",
  clinic_address_state: "CA",
  clinic_address_zip: "94558",
};

let bridge: FakeBridge;
let saveFailure: string | null;

function Where() {
  const location = useLocation();
  return <p data-testid="where">{location.pathname + location.search}</p>;
}

function open(path = "/claim?visitId=v1&patientId=p1") {
  render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/claim" element={<ClaimScreen />} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

const field = (name: string) => document.querySelector(`input[name=${name}]`) as HTMLInputElement;
const type = (name: string, value: string) => fireEvent.change(field(name), { target: { value } });
const errorLines = () => [...document.querySelectorAll(".claim__errors li")].map((li) => li.textContent);

beforeEach(() => {
  saveFailure = null;
  Element.prototype.scrollIntoView = vi.fn();
  bridge = installFakeBridge({
    get_visit: ({ id }) => (id === "v1" ? visit : null),
    get_patient: ({ id }) => (id === "p1" ? patient : null),
    get_clinic_profile: () => profile,
    save_claim_file: ({ patientId, filename }) => {
      if (saveFailure) throw saveFailure;
      return `/data/claims/${patientId}/${filename}`;
    },
  });
  installFakeCloud({
    "GET /insurers/plans/aetna-choice-pos-ii": () => ({ id: "aetna-choice-pos-ii", insurer_id: "aetna", insurer_name: "Aetna" }),
    "GET /insurers/aetna": () => ({ id: "aetna", name: "Aetna", oa_payer_id: "60054" }),
  });
});

afterEach(() => {
  cleanup();
  act(() => localisation().setLocale("en"));
  vi.unstubAllGlobals();
  delete window.webkit;
});

describe("claim screen", () => {
  it("opens pre-filled from the clinic profile, the patient, the payer and the visit", async () => {
    open();
    await screen.findByText("Provider / Clinic");
    expect(field("npi_number").value).toBe("1234567893");
    expect(field("first_name").value).toBe("Mary Ann");
    expect(field("street").value).toBe("22 Oak Ave");
    expect(field("payer_name").value).toBe("Aetna");
    expect(field("payer_id").value).toBe("60054");
    expect(field("service_date").value).toBe("2025-03-04");
    expect(screen.getByText("x3 · $59.97")).toBeTruthy();
    expect(screen.getByText("Total Charge: $139.97")).toBeTruthy();
  });

  it("shows a scrubber finding beside its field and writes nothing until it is fixed", async () => {
    open();
    await screen.findByText("Provider / Clinic");
    const finding = "ZIP+4 required for the billing provider: type all 9 digits, e.g. 94558-1234";
    expect(screen.getByText(finding)).toBeTruthy();
    expect(field("clinic_address_zip").getAttribute("aria-invalid")).toBe("true");

    fireEvent.click(screen.getByText("Generate Claim File"));
    expect(errorLines()).toEqual([`• ZIP Code: ${finding}`]);
    expect(bridge.calls.some((c) => c.cmd === "save_claim_file")).toBe(false);

    type("clinic_address_zip", "94558-1234");
    expect(screen.queryByText(finding)).toBeNull();
    fireEvent.click(screen.getByText("Generate Claim File"));
    await waitFor(() =>
      expect(screen.getByTestId("where").textContent).toBe(
        "/claim/files?patientId=p1&created=837P_Mary_Ann_O_Neil_20250304.x12",
      ),
    );
    const saved = bridge.calls.find((c) => c.cmd === "save_claim_file")!.args;
    expect(saved.patientId).toBe("p1");
    expect(saved.filename).toBe("837P_Mary_Ann_O_Neil_20250304.x12");
    const content = String(saved.content).split("\n");
    expect(content).toContain("N4*Napa*CA*945581234~");
    expect(content.find((s) => s.startsWith("CLM*"))).toMatch(/^CLM\*TCM\d+\*139\.97\*\*\*11:B:1\*Y\*A\*Y\*Y~$/);
    expect(content).toContain("SV1*HC:97811*59.97*UN*3***1~");
  });

  it("lists the required-field rules in their order, then the findings, and marks their fields", async () => {
    open();
    await screen.findByText("Provider / Clinic");
    type("clinic_address_zip", "945581234");
    type("npi_number", "");
    type("city", "");
    type("last_name", "张");
    fireEvent.click(screen.getByText("Generate Claim File"));
    expect(errorLines()).toEqual([
      "• NPI: Provider NPI is required",
      "• Patient Address: Complete patient address required",
      "• Last Name: Patient last name must be written in Latin letters for the claim",
    ]);
    expect(Element.prototype.scrollIntoView).toHaveBeenCalledWith({ behavior: "smooth", block: "start" });
    for (const name of ["npi_number", "street", "city", "state", "zip", "last_name"]) {
      expect(field(name).getAttribute("aria-invalid")).toBe("true");
    }
    expect(field("first_name").getAttribute("aria-invalid")).toBe("false");

    // The box follows a change of language without a second press.
    act(() => localisation().setLocale("zh"));
    expect(errorLines()).toEqual([
      "• NPI: 需要填写医师 NPI",
      "• 患者地址: 需要完整的患者地址",
      "• 姓: 理赔文件中的患者姓须用拉丁字母（如拼音）填写",
    ]);
  });

  it("shows a failed save as the File error and stays on the form", async () => {
    saveFailure = "Permission denied";
    open();
    await screen.findByText("Provider / Clinic");
    type("clinic_address_zip", "945581234");
    fireEvent.click(screen.getByText("Generate Claim File"));
    await waitFor(() => expect(errorLines()).toEqual(["• File: Permission denied"]));
    expect(screen.getByText("Generate Claim File")).toBeTruthy();
    expect(screen.queryByTestId("where")).toBeNull();
  });

  it("leaves the payer empty when the directory cannot be read", async () => {
    vi.unstubAllGlobals();
    installFakeCloud({ "GET /insurers/plans/aetna-choice-pos-ii": () => failure(503) });
    open();
    await screen.findByText("Provider / Clinic");
    expect(field("payer_name").value).toBe("");
    expect(field("payer_id").value).toBe("");
  });

  it("says so when the visit does not exist, and leaves the patient empty without one", async () => {
    open("/claim?visitId=nope&patientId=p1");
    expect(await screen.findByText("Visit not found")).toBeTruthy();
    cleanup();
    open("/claim?visitId=v1");
    await screen.findByText("Provider / Clinic");
    expect(field("first_name").value).toBe("");
    expect(field("payer_name").value).toBe("");
  });
});
