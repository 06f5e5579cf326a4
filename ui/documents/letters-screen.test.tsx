import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, describe, expect, it, vi } from "vitest";
import { localisation } from "../i18n/i18n";
import { installFakeBridge } from "../testing/fake-bridge";
import { failure, installFakeCloud } from "../testing/fake-cloud-fetch";
import { LettersScreen } from "./letters-screen";

const soapKeys = { soapS: "Neck pain", soapO: "", soapA: "", soapP: "" };

const visit = {
  id: "v1",
  patient_id: "p1",
  date: "2026-03-04",
  chief_complaint: "Neck pain",
  symptoms: "[]",
  tongue: JSON.stringify({ color: "pale", coating: "thin white", shape: "", zones: { tip: "red" }, has_photo: true }),
  pulse: null,
  diagnosis: null,
  pain_scale_pre: 7,
  pain_scale_post: 4,
  icd10_codes: JSON.stringify([{ code: "M54.2", description: "Cervicalgia" }]),
  cpt_codes: JSON.stringify([{ code: "97810", description: "Acupuncture", units: 1, fee: 80 }]),
  insurer_id: null,
  insurance_plan_id: "plan-1",
  report_draft: JSON.stringify({
    ...soapKeys,
    letter_draft_appeal: { letterType: "appeal", sections: { re_line: "RE: appeal", denial_rebuttal: "Stored rebuttal", medical_necessity: "Not an appeal section" }, denialReason: "Not necessary", claimReference: "CLM-7" },
  }),
  report_draft_en: null,
};

const profile = { clinic_name: "Harmony Clinic", clinic_address: "1 Elm St, Napa", clinic_phone: "555-0100", npi_number: "1234567893", provider_name: "Dr. Lin" };

const letter = {
  re_line: "RE: Prior Authorization Request — Li Wei",
  introduction: "To the Utilization Review Department of Aetna:",
  clinical_presentation: "The patient presents with Neck pain.",
  medical_necessity: "Acupuncture is medically necessary.",
  treatment_plan: "Requested: 9 acupuncture sessions (2x/week for 5 weeks).",
  conclusion: "Thank you for your prompt review.",
};

function open(type: string, commands: Parameters<typeof installFakeBridge>[0] = {}, generate: () => unknown = () => ({ letter_type: type, sections: letter })) {
  // The cloud first: the bridge passes on to it what is not a byte call to the host.
  const cloud = installFakeCloud({
    "GET /insurers/plans/plan-1": () => ({ id: "plan-1", name: "Choice POS", insurer_id: "aetna", insurer_name: "Aetna", prior_auth_rules: { required: true } }),
    "POST /letters/generate": generate,
  });
  const bridge = installFakeBridge({
    get_visit: () => visit,
    get_clinic_profile: () => profile,
    get_patient: () => ({ id: "p1", name: "Li  Wei", dob: "1980-05-01", insurance_policy: "POL-1", insurance_id: null }),
    get_active_plan: () => ({ id: "tp1", acupuncture_cadence: 2 }),
    list_plan_sessions: () => Array.from({ length: 9 }, () => ({ kind: "acupuncture", completed_at: null })),
    update_visit_billing: () => true,
    save_patient_file_bytes: ({ filename }) => `/data/claims/p1/${String(filename)}`,
    ...commands,
  });
  render(
    <MemoryRouter initialEntries={[`/letters?visitId=v1&patientId=p1&type=${type}`]}>
      <LettersScreen />
    </MemoryRouter>,
  );
  return { bridge, cloud };
}

const storedDrafts = (bridge: ReturnType<typeof installFakeBridge>) =>
  bridge.calls.filter((call) => call.cmd === "update_visit_billing").map((call) => call.args.data as Record<string, string>);

describe("letters screen", { timeout: 30_000 }, () => {
  afterEach(() => {
    act(() => localisation().setLocale("en"));
    cleanup();
    vi.unstubAllGlobals();
    delete window.webkit;
  });

  it("asks for the plan's open sessions, generates, and stores the draft beside the other drafts", async () => {
    const { bridge, cloud } = open("prior_auth");
    await screen.findByText("Click 'AI Generate' to create a letter from visit data");
    expect(screen.getByText("Each generation costs 1 credit")).toBeTruthy();
    expect(screen.getByText("To: Aetna")).toBeTruthy();
    expect((screen.getByLabelText("Sessions Requested") as HTMLInputElement).value).toBe("9");
    expect((screen.getByLabelText("Treatment Frequency") as HTMLInputElement).value).toBe("2x/week for 5 weeks");
    expect(screen.queryByText("Save PDF")).toBeNull();

    fireEvent.change(screen.getByLabelText("Sessions Requested"), { target: { value: "10" } });
    fireEvent.click(screen.getByText("AI Generate"));
    await screen.findByText("Letter generated successfully");

    const request = cloud.requests.find((r) => r.path === "/letters/generate")!.body as Record<string, unknown>;
    expect(request).toMatchObject({
      letter_type: "prior_auth",
      patient_name: "Li  Wei",
      sessions_requested: 10,
      treatment_frequency: "2x/week for 5 weeks",
      tongue_pulse: "Tongue: color: pale, coating: thin white",
      pain_scores: { pre: 7, post: 4 },
      insurer_name: "Aetna",
      prior_auth_rules: { required: true },
      clinic_address: "1 Elm St, Napa",
    });
    expect(request.cpt_codes).toEqual([{ code: "97810", description: "Acupuncture", units: 1 }]);

    await waitFor(() => expect(storedDrafts(bridge)).toHaveLength(1));
    const [update] = storedDrafts(bridge);
    expect(Object.keys(update)).toEqual(["report_draft"]);
    const stored = JSON.parse(update.report_draft) as Record<string, unknown>;
    expect(stored).toMatchObject(soapKeys);
    expect(stored.letter_draft_appeal).toEqual(JSON.parse(visit.report_draft).letter_draft_appeal);
    expect(stored.letter_draft_prior_auth).toEqual({ letterType: "prior_auth", sections: letter, sessionsRequested: 10, treatmentFrequency: "2x/week for 5 weeks" });

    // Each section is edited in its own card and shown on the paper.
    const necessity = screen.getByLabelText("Medical Necessity") as HTMLTextAreaElement;
    expect(necessity.rows).toBe(5);
    expect((screen.getByLabelText("Subject Line") as HTMLTextAreaElement).rows).toBe(2);
    fireEvent.change(necessity, { target: { value: "Edited necessity." } });
    expect(screen.getByText("Edited necessity.", { selector: ".paper__text" })).toBeTruthy();
    expect(screen.getByText("Save PDF")).toBeTruthy();
  });

  it("restores an appeal draft, prints only the kind's sections, and saves the PDF and the edited draft", async () => {
    const { bridge, cloud } = open("appeal");
    expect(await screen.findByDisplayValue("Stored rebuttal")).toBeTruthy();
    expect((screen.getByLabelText("Denial Reason") as HTMLTextAreaElement).value).toBe("Not necessary");
    expect(screen.getByText("Claim Ref: CLM-7")).toBeTruthy();
    expect(screen.queryByText("Not an appeal section")).toBeNull();
    expect(bridge.calls.map((call) => call.cmd)).not.toContain("get_active_plan");

    fireEvent.change(screen.getByLabelText("Denial Date"), { target: { value: "2026-02-20" } });
    fireEvent.click(screen.getByText("Save PDF"));
    await screen.findByText("Saved to patient folder");
    // The notice follows a change of language while it is shown.
    act(() => localisation().setLocale("zh"));
    expect(screen.getByRole("status").textContent).toBe("已保存到患者文件夹");

    const save = bridge.calls.find((call) => call.cmd === "save_patient_file_bytes")!.args;
    expect(save.patientId).toBe("p1");
    expect(save.filename).toMatch(/^Appeal_Letter_Li_Wei_\d{4}-\d{2}-\d{2}\.pdf$/);
    expect(new TextDecoder().decode((save.fileBytes as Uint8Array).slice(0, 5))).toBe("%PDF-");
    const stored = JSON.parse(storedDrafts(bridge)[0].report_draft) as Record<string, Record<string, unknown>>;
    expect(stored.letter_draft_appeal).toMatchObject({ letterType: "appeal", denialDate: "2026-02-20", claimReference: "CLM-7" });
    expect(cloud.requests.some((r) => r.path === "/letters/generate")).toBe(false);
  });

  it("shows the service's refusal and keeps the sections; a failed save shows the host's message and stores nothing", async () => {
    const { bridge } = open("appeal", { save_patient_file_bytes: () => { throw new Error("invalid file name"); } }, () => failure(402, "Insufficient credits"));
    await screen.findByDisplayValue("Stored rebuttal");
    fireEvent.click(screen.getByText("AI Generate"));
    expect((await screen.findByRole("alert")).textContent).toBe("Insufficient credits");
    expect(screen.getByDisplayValue("Stored rebuttal")).toBeTruthy();

    fireEvent.click(screen.getByText("Save PDF"));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("invalid file name"));
    expect(storedDrafts(bridge)).toEqual([]);
  });

  it("says so when the visit is not found", async () => {
    installFakeCloud({});
    installFakeBridge({ get_visit: () => null, get_clinic_profile: () => null });
    render(
      <MemoryRouter initialEntries={["/letters?visitId=nope"]}>
        <LettersScreen />
      </MemoryRouter>,
    );
    await screen.findByText("Visit or patient not found");
  });
});
