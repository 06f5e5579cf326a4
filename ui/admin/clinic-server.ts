// What the clinic server card shows and sends: the form's texts as a settings entry, a server in
// words, and the host's connection failures in the interface's language.

import type { ServerEntry } from "../host/records";
import type { DictionaryKey } from "../i18n/keys";
import type { Translate } from "../i18n/i18n";
import { errorText } from "../lib/error-text";

export interface ServerDraft {
  host: string;
  port: string;
  name: string;
  user: string;
  caCertificate: string;
}

export const blankServerDraft: ServerDraft = { host: "", port: "5432", name: "velmora", user: "", caCertificate: "" };

export function draftFromEntry(entry: ServerEntry | null): ServerDraft {
  if (!entry) return { ...blankServerDraft };
  return {
    host: entry.host ?? "",
    port: entry.port === null ? "" : String(entry.port),
    name: entry.name ?? "",
    user: entry.user ?? "",
    caCertificate: entry.caCertificate ?? "",
  };
}

/** Texts trimmed, empty ones null; a port that is not a whole number goes as null (libpq's 5432). */
export function entryFromDraft(draft: ServerDraft): ServerEntry {
  const text = (value: string) => value.trim() || null;
  const port = draft.port.trim();
  return {
    host: text(draft.host),
    port: /^\d+$/.test(port) ? Number(port) : null,
    name: text(draft.name),
    user: text(draft.user),
    caCertificate: text(draft.caCertificate),
  };
}

export function sameServer(a: ServerEntry | null, b: ServerEntry | null): boolean {
  if (a === null || b === null) return a === b;
  return a.host === b.host && (a.port ?? 5432) === (b.port ?? 5432) && a.name === b.name && a.user === b.user;
}

/** "anna on clinic.lan:5432, database velmora", or this computer's file for none. */
export function describeServer(entry: ServerEntry | null, t: Translate): string {
  if (!entry) return t("server.thisComputer");
  return t("server.described", {
    user: entry.user ?? "—",
    host: entry.host ?? "—",
    port: String(entry.port ?? 5432),
    name: entry.name ?? "—",
  });
}

/** The host's sentence that opens each failure it reports on connecting, and its dictionary entry. */
const failures: [string, DictionaryKey][] = [
  ["The clinic server did not accept this user name and password.", "server.failure.password"],
  ["The clinic server asks for a password, and none is kept for this seat.", "server.failure.noPassword"],
  ["The clinic server does not let this user in from this computer.", "server.failure.notAllowed"],
  ["The clinic server's certificate is made out to another name", "server.failure.certificateName"],
  ["The clinic server's certificate is not signed by the clinic's CA", "server.failure.certificate"],
  ["Refused to connect to the clinic server at", "server.failure.noCa"],
  ["The practice on the clinic server was set up by a newer version", "server.failure.newer"],
  ["The practice on the clinic server needs its tables", "server.failure.owner"],
];

/**
 * A failed test or switch in words: the dictionary's sentence for a failure the host names, with
 * the host's own message below it for whoever looks after the server; other failures as they
 * came (the unreachable server in the interface's language, as everywhere).
 */
export function serverFailureText(failure: unknown, t: Translate): { said: string; detail: string } {
  const message = errorText(failure, "Error");
  const known = failures.find(([start]) => message.startsWith(start));
  return known ? { said: t(known[1]), detail: message } : { said: message, detail: "" };
}
