import { afterEach, describe, expect, it } from "vitest";

import { invokeCommand } from "../host/bridge";
import { installFakeBridge } from "../testing/fake-bridge";
import { emptyValues } from "./patient-record";
import { type SaveRequest, savePatient } from "./patient-save";
import type { PatientCreate } from "../host/records";

const values = { ...emptyValues(), first_name: "Lan", last_name: "Wei" };
const front = new File([new Uint8Array([0x89, 1, 2])], "scan.front.PNG");
const back = new File([new Uint8Array([0xff, 0xd8])], "back.jpg");

let created = 0;
// The host as far as saving goes; `failing` names a command that answers with an error.
function installHost(failing?: string) {
  return installFakeBridge({
    create_patient: ({ data }) => {
      if (failing === "create_patient") throw "NOT NULL constraint failed: patients.name";
      return { id: `new-${++created}`, ...(data as object) };
    },
    update_patient: () => {
      if (failing === "update_patient") throw "database is locked";
      return true;
    },
    save_insurance_card: ({ patientId, side, extension }) => {
      if (failing === `save_insurance_card ${side}`) throw "No space left on device";
      return `${patientId}_${side}.${extension}`;
    },
  });
}

const create = async (record: PatientCreate) =>
  (await invokeCommand("create_patient", { data: record })).id;
const update = (id: string) => async (record: PatientCreate) => {
  await invokeCommand("update_patient", { id, data: record });
  return id;
};

const request = (given: Partial<SaveRequest>): SaveRequest => ({
  values,
  stored: {},
  picked: {},
  write: create,
  ...given,
});

afterEach(() => {
  delete window.webkit;
});

describe("savePatient for a new patient", () => {
  it("creates the patient, stores both pictures under its id, then names them on the patient", async () => {
    const host = installHost();
    const outcome = await savePatient(request({ picked: { front, back } }));
    const id = `new-${created}`;
    expect(outcome).toEqual({ ok: true, id });
    expect(host.calls.map((c) => c.cmd)).toEqual([
      "create_patient",
      "save_insurance_card",
      "save_insurance_card",
      "update_patient",
    ]);
    expect(host.calls[0].args.data).toEqual({ name: "Lan Wei", first_name: "Lan", last_name: "Wei" });
    expect(host.calls[1].args).toEqual({ patientId: id, side: "front", fileBytes: new Uint8Array([0x89, 1, 2]), extension: "PNG" });
    expect(host.calls[2].args).toMatchObject({ patientId: id, side: "back", fileBytes: new Uint8Array([0xff, 0xd8]), extension: "jpg" });
    expect(host.calls[3].args).toEqual({
      id,
      data: { insurance_card_front: `${id}_front.PNG`, insurance_card_back: `${id}_back.jpg` },
    });
  });

  it("gives two new patients' pictures two owners", async () => {
    const host = installHost();
    await savePatient(request({ picked: { front } }));
    await savePatient(request({ picked: { front } }));
    const owners = host.calls.filter((c) => c.cmd === "save_insurance_card").map((c) => c.args.patientId);
    expect(new Set(owners).size).toBe(2);
  });

  it("writes nothing more than the patient when no picture was picked", async () => {
    const host = installHost();
    expect((await savePatient(request({}))).ok).toBe(true);
    expect(host.calls.map((c) => c.cmd)).toEqual(["create_patient"]);
  });

  it("sends no picture when the patient cannot be created, and shows the host's message", async () => {
    const host = installHost("create_patient");
    expect(await savePatient(request({ picked: { front } }))).toEqual({
      ok: false,
      error: "NOT NULL constraint failed: patients.name",
      id: undefined,
    });
    expect(host.calls.map((c) => c.cmd)).toEqual(["create_patient"]);
  });

  it.each(["save_insurance_card back", "update_patient"])(
    "reports the patient that now exists when %s fails, and a retry under its id finishes the job",
    async (failing) => {
      installHost(failing);
      const outcome = await savePatient(request({ picked: { front, back } }));
      expect(outcome.ok).toBe(false);
      const id = outcome.id!;
      expect(id).toBe(`new-${created}`);

      const host = installHost();
      expect(await savePatient(request({ picked: { front, back }, patientId: id, write: update(id) }))).toEqual({
        ok: true,
        id,
      });
      expect(host.calls.map((c) => c.cmd)).toEqual(["save_insurance_card", "save_insurance_card", "update_patient"]);
      expect(host.calls[2].args.data).toMatchObject({
        name: "Lan Wei",
        insurance_card_front: `${id}_front.PNG`,
        insurance_card_back: `${id}_back.jpg`,
      });
    },
  );
});

describe("savePatient for a stored patient", () => {
  it("stores the new picture first and sends it with the stored one of the other side", async () => {
    const host = installHost();
    const outcome = await savePatient(
      request({ patientId: "p-7", stored: { front: "p-7_front.png", back: "p-7_back.png" }, picked: { front: back }, write: update("p-7") }),
    );
    expect(outcome).toEqual({ ok: true, id: "p-7" });
    expect(host.calls.map((c) => c.cmd)).toEqual(["save_insurance_card", "update_patient"]);
    expect(host.calls[1].args.data).toMatchObject({
      insurance_card_front: "p-7_front.jpg",
      insurance_card_back: "p-7_back.png",
    });
  });

  it("does not write the record when a picture cannot be stored", async () => {
    const host = installHost("save_insurance_card front");
    const outcome = await savePatient(request({ patientId: "p-7", picked: { front }, write: update("p-7") }));
    expect(outcome).toEqual({ ok: false, error: "No space left on device", id: "p-7" });
    expect(host.calls.map((c) => c.cmd)).toEqual(["save_insurance_card"]);
  });

  it("hands an error object from the opener's save back as Error: and its message", async () => {
    installHost();
    const outcome = await savePatient(
      request({
        patientId: "p-7",
        write: () => Promise.reject(new Error("row vanished")),
      }),
    );
    expect(outcome).toEqual({ ok: false, error: "Error: row vanished", id: "p-7" });
  });
});
