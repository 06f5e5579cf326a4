import { describe, expect, it } from "vitest";

import { type Translate, localisation } from "../i18n/i18n";
import { VALUE_LIMIT, actionLabel, changeLines, changeText, entryTime, fieldLabel, recordKindLabel } from "./audit-text";

const en: Translate = (key, params) => localisation().translate("en", key, params);
const zh: Translate = (key, params) => localisation().translate("zh", key, params);

describe("changeText", () => {
  it.each([
    [{ field: "allergies", old: null, new: "penicillin" }, "Allergies: none → penicillin", "过敏史: 无 → penicillin"],
    [{ field: "phone", old: "555-0100", new: "555-0199" }, "Phone: 555-0100 → 555-0199", "电话: 555-0100 → 555-0199"],
    [{ field: "name", old: "Li Wei", new: null }, "Name: Li Wei → none", "姓名: Li Wei → 无"],
    [{ field: "some_new_field", old: "", new: "x" }, "some_new_field: none → x", "some_new_field: 无 → x"],
  ])("reads %j in both languages", (change, english, chinese) => {
    expect(changeText(change, en)).toBe(english);
    expect(changeText(change, zh)).toBe(chinese);
  });

  it("cuts a long value and flattens its lines", () => {
    const text = changeText({ field: "diagnosis", old: null, new: `{"a":\n${"x".repeat(200)}}` }, en);
    const value = text.split(" → ")[1];
    expect(value).toHaveLength(VALUE_LIMIT);
    expect(value.endsWith("…")).toBe(true);
    expect(value).not.toContain("\n");
  });
});

describe("labels", () => {
  it("names known fields, actions and kinds, and shows unknown ones as stored", () => {
    expect(fieldLabel("clinic_name", en)).toBe("Clinic Name");
    expect(fieldLabel("toString", en)).toBe("toString");
    expect(actionLabel("updated", zh)).toBe("修改");
    expect(actionLabel("archived", en)).toBe("archived");
    expect(recordKindLabel("session", en)).toBe("Session");
    expect(recordKindLabel("other", en)).toBe("other");
  });

  it("says so when an entry's changes cannot be read", () => {
    expect(changeLines({ changes: null }, en)).toEqual(["The changes of this entry cannot be read"]);
    expect(changeLines({ changes: [] }, en)).toEqual([]);
  });
});

describe("entryTime", () => {
  it("shows the UTC instant in local time, and unreadable text as it is", () => {
    const at = "2025-03-04T15:26:07.123Z";
    const local = new Date(at);
    expect(entryTime(at)).toBe(
      `${local.getFullYear()}-${String(local.getMonth() + 1).padStart(2, "0")}-${String(local.getDate()).padStart(2, "0")} ` +
        `${String(local.getHours()).padStart(2, "0")}:${String(local.getMinutes()).padStart(2, "0")}:07`,
    );
    expect(entryTime("yesterday")).toBe("yesterday");
  });
});
