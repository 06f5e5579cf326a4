// Hears of writes made outside the window: the host's data version moves when another process
// wrote to the practice file, or when the clinic server told the seat that any seat wrote to the
// practice. Asking for it costs the host no read of the records, so it is asked every second;
// views then refresh through ./host-changes.

import { invokeCommand } from "./bridge";
import { noteOutsideChange } from "./host-changes";

/** How often the version is asked, in milliseconds: a change shows at the others within this and a read. */
export const outsideChangeInterval = 1000;

/** Starts asking; answers the way to stop. A window that is hidden does not ask. */
export function watchOutsideChanges(every = outsideChangeInterval): () => void {
  // The last version known; an unknown one (a server away, a failure) keeps it, and the version
  // the host gives when it hears again tells whether anything changed meanwhile.
  let known: number | null = null;
  let asking = false;
  const ask = async () => {
    if (asking || document.hidden) return;
    asking = true;
    try {
      const version = await invokeCommand("get_data_version").catch(() => null);
      if (version === null) return;
      if (known !== null && version !== known) noteOutsideChange();
      known = version;
    } finally {
      asking = false;
    }
  };
  void ask();
  const timer = setInterval(() => void ask(), every);
  return () => clearInterval(timer);
}
