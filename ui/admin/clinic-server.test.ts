import { afterEach, describe, expect, it } from "vitest";

import { HostError } from "../host/bridge";
import type { ServerEntry } from "../host/records";
import { localisation } from "../i18n/i18n";
import { blankServerDraft, describeServer, draftFromEntry, entryFromDraft, sameServer, serverFailureText } from "./clinic-server";

const entry: ServerEntry = {
  host: "clinic-server.lan",
  port: 5433,
  name: "velmora",
  user: "anna",
  caCertificate: "/etc/velmora/clinic-ca.crt",
};

describe("the card's details as a settings entry", () => {
  it("comes back as it went", () => {
    expect(entryFromDraft(draftFromEntry(entry))).toEqual(entry);
  });

  it.each([
    ["texts are trimmed and empty ones go as null", { host: " db.lan ", user: "", caCertificate: "  " }, { host: "db.lan", user: null, caCertificate: null }],
    ["a port that is no whole number goes as null", { port: "54x" }, { port: null }],
    ["an empty port goes as null", { port: "" }, { port: null }],
    ["a port is a number", { port: " 6432 " }, { port: 6432 }],
  ])("%s", (_, change, expected) => {
    expect(entryFromDraft({ ...blankServerDraft, ...change })).toMatchObject(expected);
  });

  it("starts blank with PostgreSQL's port and the usual database name", () => {
    expect(draftFromEntry(null)).toEqual({ host: "", port: "5432", name: "velmora", user: "", caCertificate: "" });
  });
});

describe("sameServer", () => {
  it.each([
    ["the file and the file", null, null, true],
    ["the file and a server", null, entry, false],
    ["another CA file, same server", entry, { ...entry, caCertificate: "/tmp/ca.crt" }, true],
    ["no port and 5432", { ...entry, port: null }, { ...entry, port: 5432 }, true],
    ["another user", entry, { ...entry, user: "bo" }, false],
  ] as const)("%s: %s", (_, a, b, same) => {
    expect(sameServer(a, b)).toBe(same);
  });
});

describe("the server in words", () => {
  afterEach(() => localisation().setLocale("en"));

  it("names the user, the server and the database, or this computer's file", () => {
    const { t } = localisation();
    expect(describeServer(entry, t)).toBe("anna on clinic-server.lan:5433, database velmora");
    expect(describeServer({ ...entry, port: null }, t)).toBe("anna on clinic-server.lan:5432, database velmora");
    expect(describeServer(null, t)).toBe("This computer: the practice file in the data folder");
    localisation().setLocale("zh");
    expect(describeServer(entry, localisation().t)).toBe("clinic-server.lan:5433 上的数据库 velmora，用户 anna");
  });
});

describe("serverFailureText", () => {
  afterEach(() => localisation().setLocale("en"));

  it.each([
    [
      'The clinic server did not accept this user name and password. (password authentication failed for user "anna")',
      "诊所服务器不接受此用户名和密码。",
    ],
    [
      "The clinic server's certificate is not signed by the clinic's CA certificate. (SSL error: certificate verify failed)",
      "诊所服务器的证书不是由诊所的 CA 证书签发的。",
    ],
    [
      "Refused to connect to the clinic server at clinic.invalid: the settings name no CA certificate of the clinic's to verify it with.",
      "通过网络只接受经验证的连接：请填写诊所的 CA 证书文件。",
    ],
  ])("says a failure the host names in the interface's language and keeps its words below: %s", (message, said) => {
    localisation().setLocale("zh");
    expect(serverFailureText(new HostError(message), localisation().t)).toEqual({ said, detail: message });
  });

  it("gives other failures as they came, the unreachable server in the interface's language", () => {
    localisation().setLocale("zh");
    const { t } = localisation();
    expect(serverFailureText(new HostError("disk full"), t)).toEqual({ said: "disk full", detail: "" });
    expect(serverFailureText(new HostError("The clinic server cannot be reached (timeout expired)"), t)).toEqual({
      said: "无法连接诊所服务器 (timeout expired)",
      detail: "",
    });
  });
});
