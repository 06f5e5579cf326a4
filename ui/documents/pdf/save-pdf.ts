// The one place a built document's bytes cross to the host, which writes them into the
// patient's claim folder and answers the file's full path.

import { invokeWithBytes } from "../../host/bridge";

export function savePdfToPatientFolder(patientId: string, filename: string, bytes: Uint8Array): Promise<string> {
  return invokeWithBytes("save_patient_file_bytes", { patientId, filename }, bytes);
}
