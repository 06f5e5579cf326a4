import { invokeCommand, invokeWithBytes } from "../host/bridge";
import { cardBytes } from "./card-picture";
import { type CardRefs, type FormValues, buildRecord, cardExtension, patientErrorText } from "./patient-record";
import type { CardSide, PatientCreate } from "../host/records";

export type PickedCards = Partial<Record<CardSide, File>>;

export interface SaveRequest {
  values: FormValues;
  /** The card file names the patient already has (none for a new patient). */
  stored: CardRefs;
  picked: PickedCards;
  /** The patient the pictures belong to; absent while the patient does not exist yet. */
  patientId?: string;
  /** Writes the record and answers the id of the patient it was written to. */
  write: (record: PatientCreate) => Promise<string>;
}

/** The id of the saved patient, or the failure and the id of a patient row that now exists. */
export type SaveOutcome = { ok: true; id: string } | { ok: false; error: string; id?: string };

const sides: readonly CardSide[] = ["front", "back"];

async function storeCards(patientId: string, picked: PickedCards): Promise<CardRefs> {
  const refs: CardRefs = {};
  for (const side of sides) {
    const file = picked[side];
    if (!file) continue;
    refs[side] = await invokeWithBytes(
      "save_insurance_card",
      { patientId, side, extension: cardExtension(file.name) },
      await cardBytes(file),
    );
  }
  return refs;
}

/**
 * Stores the picked card pictures and the record. A new patient is written first, because a
 * picture is stored under its owner's id and that id exists only then; the card names follow in
 * an update. Should that part fail, the patient stays and the outcome carries its id.
 */
export async function savePatient(request: SaveRequest): Promise<SaveOutcome> {
  let id = request.patientId;
  try {
    if (id === undefined) {
      id = await request.write(buildRecord(request.values, request.stored));
      const refs = await storeCards(id, request.picked);
      if (Object.keys(refs).length > 0) {
        await invokeCommand("update_patient", {
          id,
          data: { insurance_card_front: refs.front, insurance_card_back: refs.back },
        });
      }
    } else {
      const refs = await storeCards(id, request.picked);
      await request.write(buildRecord(request.values, { ...request.stored, ...refs }));
    }
    return { ok: true, id };
  } catch (error) {
    return { ok: false, error: patientErrorText(error), id };
  }
}
