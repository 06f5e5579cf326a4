// Runs the built host in its command-line mode (build/src/velmora --invoke NAME ARGS) on a data
// folder of its own, for tests that hold the interface to what the host itself does.

// Plain JavaScript: the interface's type check knows browser globals only, not Node's; the
// types are in host-cli.d.mts.

import { execFile } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const run = promisify(execFile);

export const hostBinary = process.env.VELMORA_BIN ?? resolve(dirname(fileURLToPath(import.meta.url)), "../../build/src/velmora");
export const hostBuilt = existsSync(hostBinary);

/** Makes this process and every host it starts read local time in `zone` (an IANA name). */
export function useTimeZone(zone) {
  process.env.TZ = zone;
}

export function startHostData() {
  const dir = mkdtempSync(join(tmpdir(), "velmora-ui-host-"));
  return {
    async invoke(command, args = {}) {
      const env = { ...process.env, VELMORA_DATA_DIR: dir };
      const { stdout } = await run(hostBinary, ["--invoke", command, JSON.stringify(args)], { env });
      return JSON.parse(stdout);
    },
    remove() {
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
