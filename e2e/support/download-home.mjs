// A home folder of its own for journeys that save files: its desktop settings name the download
// folder, and HOME and XDG_CONFIG_HOME point at it for the app started afterwards.

import { mkdir, mkdtemp, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

/** Answers the home and its download folder ("Saved files"). */
export async function makeDownloadHome() {
  const home = await mkdtemp(join(tmpdir(), "velmora-e2e-home-"));
  const downloads = join(home, "Saved files");
  await mkdir(downloads);
  await mkdir(join(home, ".config"));
  await writeFile(join(home, ".config", "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Saved files"\n');
  Object.assign(process.env, { HOME: home, XDG_CONFIG_HOME: join(home, ".config") });
  return { home, downloads };
}
