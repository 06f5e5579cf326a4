// The one place a built document's bytes cross to the host, which writes them into the
// patient's claim folder and answers the file's full path. The bytes travel as a JSON list of
// numbers today; a binary path to the host replaces this function's body alone.

import { invokeCommand } from "../../host/bridge";

export function savePdfToPatientFolder(patientId: string, filename: string, bytes: Uint8Array): Promise<string> {
  return invokeCommand("save_patient_file_bytes", { patientId, filename, fileBytes: Array.from(bytes) });
}
