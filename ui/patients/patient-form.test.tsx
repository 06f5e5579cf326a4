import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { invokeCommand } from "../host/bridge";
import type { Patient, PatientCreate } from "../host/records";
import type { PatientEdit } from "./patient-record";
import { type FakeBridge, installFakeBridge } from "../testing/fake-bridge";
import { type FakeCloud, failure, installFakeCloud } from "../testing/fake-cloud-fetch";
import { PatientForm, type PatientFormProps } from "./patient-form";

const png = (name: string) => new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 7])], name);

const stored: Patient = {
  id: "p-7",
  name: "Lan Wei",
  first_name: "Lan",
  last_name: "Wei",
  dob: "1980-05-12",
  gender: "female",
  constitution: null,
  allergies: null,
  notes: null,
  insurance_id: "aetna",
  insurance_policy: "POL-1",
  insurance_group: null,
  insurance_plan_id: "aetna-ppo",
  phone: null,
  email: null,
  address: "1 Main St, Boston",
  medical_history: null,
  emergency_contact: '{"name":"Ming","phone":"555","relationship":"brother"}',
  insurance_card_front: "p-7_front.png",
  insurance_card_back: null,
  created_at: "2025-01-01T00:00:00+00:00",
};

let bridge: FakeBridge;
let cloud: FakeCloud;
let hostFailures: Record<string, string>;

beforeEach(() => {
  hostFailures = {};
  const host = (cmd: string, answer: (args: Record<string, unknown>) => unknown) => (args: Record<string, unknown>) => {
    if (hostFailures[cmd]) throw hostFailures[cmd];
    return answer(args);
  };
  bridge = installFakeBridge({
    create_patient: host("create_patient", ({ data }) => ({ ...stored, ...(data as object), id: "new-1" })),
    update_patient: host("update_patient", () => true),
    save_insurance_card: host("save_insurance_card", ({ patientId, side, extension }) => `${patientId}_${side}.${extension}`),
    get_insurance_card_path: host("get_insurance_card_path", ({ patientId, side }) =>
      side === "front" ? `/data/cards/${patientId}_front.png` : null,
    ),
  });
  cloud = installFakeCloud({
    "GET /insurers/": () => [
      { id: "aetna", name: "Aetna", region: "US" },
      { id: "bcbs", name: "Blue Cross" },
    ],
    "GET /insurers/aetna/plans": () => [{ id: "aetna-ppo", name: "Choice", plan_type: "PPO" }],
    "GET /insurers/bcbs/plans": () => [{ id: "bcbs-hmo", name: "Basic" }],
  });
  let made = 0;
  URL.createObjectURL = vi.fn(() => `blob:picked-${++made}`);
  URL.revokeObjectURL = vi.fn();
});

afterEach(() => {
  cleanup();
  cloud.restore();
  delete window.webkit;
});

function renderForm(props: Partial<PatientFormProps> = {}) {
  const handlers = {
    onSave: vi.fn(async (record: PatientCreate) => (await invokeCommand("create_patient", { data: record })).id),
    onSaved: vi.fn(),
    onClose: vi.fn(),
  };
  render(<PatientForm mode="create" {...handlers} {...props} />);
  return handlers;
}

const field = (name: string) => document.querySelector(`[name="${name}"]`) as HTMLInputElement | HTMLSelectElement;
const type = (name: string, value: string) => fireEvent.change(field(name), { target: { value } });
const saveButton = () => screen.getByRole("button", { name: "Save" });
const pick = async (side: "front" | "back", file: File) => {
  fireEvent.change(field(`card_${side}`), { target: { files: [file] } });
  await screen.findByAltText(side === "front" ? "Insurance Card (Front)" : "Insurance Card (Back)");
};
const optionTexts = (name: string) => [...(field(name) as HTMLSelectElement).options].map((o) => o.text);

describe("PatientForm", () => {
  it("enables Save only when both names hold more than spaces", () => {
    renderForm();
    expect((saveButton() as HTMLButtonElement).disabled).toBe(true);
    type("first_name", "Lan");
    type("last_name", "   ");
    expect((saveButton() as HTMLButtonElement).disabled).toBe(true);
    type("last_name", "Wei");
    expect((saveButton() as HTMLButtonElement).disabled).toBe(false);
  });

  it("creates the patient, then stores both pictures under the new id and names them on it", async () => {
    const { onSave, onSaved } = renderForm();
    type("first_name", "Lan");
    type("last_name", "Wei");
    type("city", "Boston");
    await pick("front", png("scan.front.PNG"));
    await pick("back", png("back.jpg"));
    fireEvent.click(saveButton());

    await waitFor(() => expect(onSaved).toHaveBeenCalledWith("new-1"));
    expect(onSave).toHaveBeenCalledWith({
      name: "Lan Wei",
      first_name: "Lan",
      last_name: "Wei",
      address: '{"street":"","city":"Boston","state":"","zip":""}',
    });
    expect(bridge.calls.map((c) => [c.cmd, c.args.patientId ?? c.args.id])).toEqual([
      ["create_patient", undefined],
      ["save_insurance_card", "new-1"],
      ["save_insurance_card", "new-1"],
      ["update_patient", "new-1"],
    ]);
    expect(bridge.calls[1].args.extension).toBe("PNG");
    expect(bridge.calls[3].args.data).toEqual({
      insurance_card_front: "new-1_front.PNG",
      insurance_card_back: "new-1_back.jpg",
    });
  });

  it("refuses a file that is not a picture before anything is sent", async () => {
    renderForm();
    fireEvent.change(field("card_front"), { target: { files: [new File(["%PDF-1.7"], "card.png")] } });
    expect((await screen.findByRole("alert")).textContent).toContain('"card.png" is not a picture and was not added.');
    expect(screen.queryByAltText("Insurance Card (Front)")).toBeNull();
    expect(bridge.calls).toEqual([]);
  });

  it("keeps the form and its contents and shows the host's message when the save fails", async () => {
    hostFailures.create_patient = "database is locked";
    const { onSaved } = renderForm();
    type("first_name", "Lan");
    type("last_name", "Wei");
    type("phone", "555-0100");
    fireEvent.click(saveButton());
    expect((await screen.findByRole("alert")).textContent).toMatch(/^database is locked$/);
    expect(field("phone").value).toBe("555-0100");
    expect((saveButton() as HTMLButtonElement).disabled).toBe(false);
    expect(onSaved).not.toHaveBeenCalled();
  });

  it("after a card failure keeps the created patient, and saving again updates it rather than creating another", async () => {
    hostFailures.save_insurance_card = "No space left on device";
    const { onSave, onSaved } = renderForm();
    type("first_name", "Lan");
    type("last_name", "Wei");
    await pick("front", png("card.png"));
    fireEvent.click(saveButton());
    expect((await screen.findByRole("alert")).textContent).toContain("No space left on device");

    delete hostFailures.save_insurance_card;
    bridge.calls.length = 0;
    fireEvent.click(saveButton());
    await waitFor(() => expect(onSaved).toHaveBeenCalledWith("new-1"));
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["save_insurance_card", "update_patient"]);
    expect(bridge.calls[1].args).toMatchObject({ id: "new-1", data: { name: "Lan Wei", insurance_card_front: "new-1_front.png" } });
  });

  it("lists insurers and plans with their parenthesised details, and empties and reloads the plan on another insurer", async () => {
    renderForm({ mode: "edit", patient: stored });
    await waitFor(() => expect(optionTexts("insurance_plan_id")).toEqual(["—", "Choice (PPO)"]));
    expect(optionTexts("insurance_id")).toEqual(["None", "Aetna (US)", "Blue Cross"]);
    expect(field("insurance_plan_id").value).toBe("aetna-ppo");

    type("insurance_id", "bcbs");
    expect(field("insurance_plan_id").value).toBe("");
    await waitFor(() => expect(optionTexts("insurance_plan_id")).toEqual(["—", "Basic"]));
    expect(cloud.requests.map((r) => r.path)).toContain("/insurers/bcbs/plans");

    type("insurance_id", "");
    await waitFor(() => expect(optionTexts("insurance_plan_id")).toEqual(["—"]));
  });

  it("still saves when the directory cannot be reached", async () => {
    cloud.restore();
    cloud = installFakeCloud({ "GET /insurers/": () => failure(503) });
    const { onSaved } = renderForm();
    await waitFor(() => expect(cloud.requests).toHaveLength(1));
    expect(optionTexts("insurance_id")).toEqual(["None"]);
    type("first_name", "Lan");
    type("last_name", "Wei");
    fireEvent.click(saveButton());
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
  });

  it("offline, offers the stored insurer and plan as they are, and saves them unchanged", async () => {
    cloud.restore();
    cloud = installFakeCloud({
      "GET /insurers/": () => Promise.reject(new TypeError("Load failed")),
      "GET /insurers/aetna/plans": () => Promise.reject(new TypeError("Load failed")),
    });
    const onSave = vi.fn(async (_: PatientCreate) => "p-7");
    renderForm({ mode: "edit", patient: stored, onSave });
    await waitFor(() => expect(cloud.requests.map((r) => r.path)).toContain("/insurers/aetna/plans"));
    await waitFor(() => expect(optionTexts("insurance_plan_id")).toEqual(["—", "aetna-ppo"]));
    expect(optionTexts("insurance_id")).toEqual(["None", "aetna"]);
    expect((field("insurance_id") as HTMLSelectElement).selectedOptions[0].text).toBe("aetna");
    expect((field("insurance_plan_id") as HTMLSelectElement).selectedOptions[0].text).toBe("aetna-ppo");
    fireEvent.click(saveButton());
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    expect(onSave.mock.calls[0][0]).toMatchObject({ insurance_id: "aetna", insurance_plan_id: "aetna-ppo" });
  });

  it("opens a stored patient with its fields, an unreadable address as empty, and its stored card through the asset address", async () => {
    const onSave = vi.fn(async (_: PatientCreate) => "p-7");
    renderForm({ mode: "edit", patient: stored, onSave });
    expect(screen.getByRole("heading").textContent).toBe("Edit Patient");
    expect(field("first_name").value).toBe("Lan");
    expect(field("street").value).toBe("");
    expect(field("ec_relationship").value).toBe("brother");
    const front = await screen.findByAltText("Insurance Card (Front)");
    expect(front.getAttribute("src")).toBe(`asset://localhost/${encodeURIComponent("/data/cards/p-7_front.png")}`);
    expect(screen.queryByAltText("Insurance Card (Back)")).toBeNull();

    // Remove drops the preview only; the stored reference is sent again.
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    expect(screen.queryByAltText("Insurance Card (Front)")).toBeNull();
    fireEvent.click(saveButton());
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    expect(onSave.mock.calls[0][0]).toMatchObject({ insurance_card_front: "p-7_front.png", insurance_policy: "POL-1" });
  });

  it("keeps what is typed when a newer record comes in while editing, and says it changed", () => {
    const handlers = { onSave: vi.fn(async () => "p-7"), onSaved: vi.fn(), onClose: vi.fn() };
    const { rerender } = render(<PatientForm mode="edit" patient={stored} {...handlers} />);
    type("phone", "555-0100");
    // The same record read again is no change.
    rerender(<PatientForm mode="edit" patient={{ ...stored }} {...handlers} />);
    expect(screen.queryByRole("status")).toBeNull();
    rerender(<PatientForm mode="edit" patient={{ ...stored, phone: "555-0199", allergies: "pollen" }} {...handlers} />);
    expect(screen.getByRole("status").textContent).toMatch(/changed elsewhere/);
    expect(field("phone").value).toBe("555-0100");
    expect(field("allergies").value).toBe("");
  });

  it("closes at once from the backdrop, the cross and Cancel, but not from a click inside", () => {
    const { onClose } = renderForm();
    fireEvent.click(screen.getByRole("form"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector(".dialog-backdrop")!);
    fireEvent.click(screen.getByRole("button", { name: "✕" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  describe("when another computer saved the same field meanwhile", () => {
    const loaded = { ...stored, phone: "555-0100" };
    const conflict = {
      kind: "patient",
      id: "p-7",
      version: 2,
      changed_by: "front_desk",
      changed_at: "2026-03-04T15:26:07+00:00",
      fields: [{ field: "phone", base: "555-0100", saved: "555-0199", yours: "555-0142" }],
    };
    const updates = () => bridge.calls.filter((c) => c.cmd === "update_patient").map((c) => c.args);

    async function refusedSave() {
      const handlers = renderForm({
        mode: "edit",
        patient: loaded,
        onSave: vi.fn(async (_: PatientCreate, edit?: PatientEdit) => {
          await invokeCommand("update_patient", { id: "p-7", ...edit! });
          return "p-7";
        }),
      });
      type("phone", "555-0142");
      type("email", "lan@example.com");
      hostFailures.update_patient = `Conflict: ${JSON.stringify(conflict)}`;
      fireEvent.click(saveButton());
      const dialog = await screen.findByRole("alertdialog", { name: "Changed on another computer" });
      expect(dialog.textContent).toContain("555-0199");
      expect(dialog.textContent).toContain("front_desk");
      // Nothing is lost or shown as a failure: the typing stays, and the form is still open.
      expect(field("phone").value).toBe("555-0142");
      expect(screen.queryByText(/^Conflict:/)).toBeNull();
      expect(handlers.onSaved).not.toHaveBeenCalled();
      expect(updates()).toEqual([
        { id: "p-7", data: { phone: "555-0142", email: "lan@example.com" }, base: { phone: "555-0100", email: null } },
      ]);
      delete hostFailures.update_patient;
      return handlers;
    }

    it("Keep mine saves the typing again over the value saved meanwhile", async () => {
      const { onSaved } = await refusedSave();
      fireEvent.click(screen.getByRole("button", { name: "Keep mine" }));
      await waitFor(() => expect(onSaved).toHaveBeenCalledWith("p-7"));
      expect(updates()[1]).toEqual({
        id: "p-7",
        data: { phone: "555-0142", email: "lan@example.com" },
        base: { phone: "555-0199", email: null },
      });
      expect(screen.queryByRole("alertdialog")).toBeNull();
    });

    it("Take theirs puts the saved value in the form and saves the other changes only", async () => {
      const { onSaved } = await refusedSave();
      fireEvent.click(screen.getByRole("button", { name: "Take theirs" }));
      await waitFor(() => expect(onSaved).toHaveBeenCalledWith("p-7"));
      expect(field("phone").value).toBe("555-0199");
      expect(updates()[1]).toEqual({ id: "p-7", data: { email: "lan@example.com" }, base: { email: null } });
    });

    it("closing the question saves nothing and keeps the typing for the next Save", async () => {
      const { onSaved } = await refusedSave();
      fireEvent.keyDown(screen.getByRole("alertdialog"), { key: "Escape" });
      expect(screen.queryByRole("alertdialog")).toBeNull();
      expect(field("phone").value).toBe("555-0142");
      expect(updates()).toHaveLength(1);
      fireEvent.click(saveButton());
      await waitFor(() => expect(onSaved).toHaveBeenCalled());
      expect(updates()[1].base).toEqual({ phone: "555-0199", email: null });
    });
  });

  it("shows Loading... on the Save button while saving", async () => {
    let finish!: (id: string) => void;
    renderForm({ onSave: () => new Promise<string>((resolve) => (finish = resolve)) });
    type("first_name", "Lan");
    type("last_name", "Wei");
    fireEvent.click(saveButton());
    const busy = await screen.findByRole("button", { name: "Loading..." });
    expect((busy as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finish("new-1"));
  });
});
