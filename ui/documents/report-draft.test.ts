import { describe, expect, it } from "vitest";
import { readEnglishDraft, readLetterDraft, readReportDraft, withLetterDraft, withSoapTexts, type LetterDraft } from "./report-draft";

const priorAuth: LetterDraft = { letterType: "prior_auth", sections: { re_line: "Re: acupuncture" }, sessionsRequested: 9, treatmentFrequency: "2x/week for 5 weeks" };
const appeal: LetterDraft = { letterType: "appeal", sections: { re_line: "Re: appeal" }, denialReason: "Not medically necessary", denialDate: "", claimReference: "CLM-1" };
const soap = { soapS: "S", soapO: "O", soapA: "A", soapP: "P" };

describe("ReportDraft writers", () => {
  it("a report save keeps both letter drafts and unknown keys", () => {
    const stored = JSON.stringify({ letter_draft_prior_auth: priorAuth, letter_draft_appeal: appeal, future: 1, soapS: "old" });
    const saved = JSON.parse(JSON.stringify(withSoapTexts(readReportDraft(stored), soap)));
    expect(saved).toEqual({ letter_draft_prior_auth: priorAuth, letter_draft_appeal: appeal, future: 1, ...soap });
  });

  it("letter saves keep the SOAP texts and each other", () => {
    let draft = withSoapTexts(readReportDraft(null), soap);
    draft = withLetterDraft(draft, priorAuth);
    draft = withLetterDraft(draft, appeal);
    expect(readReportDraft(JSON.stringify(draft))).toEqual({ ...soap, letter_draft_prior_auth: priorAuth, letter_draft_appeal: appeal });
  });

  it.each([null, "", "not json", "[1,2]", "42"])("reads %j as an empty draft", (text) => {
    expect(readReportDraft(text)).toEqual({});
  });
});

describe("readLetterDraft", () => {
  it("takes the kind's entry with its non-empty fields", () => {
    const draft = readReportDraft(JSON.stringify({ letter_draft_appeal: appeal }));
    expect(readLetterDraft(draft, "appeal")).toEqual({
      present: true,
      draft: { sections: { re_line: "Re: appeal" }, denialReason: "Not medically necessary", claimReference: "CLM-1" },
    });
    expect(readLetterDraft(draft, "prior_auth")).toEqual({ present: false, draft: null });
  });

  it("ignores an entry of the other kind but still reports it present", () => {
    const draft = { letter_draft_prior_auth: { ...appeal } };
    expect(readLetterDraft(draft, "prior_auth")).toEqual({ present: true, draft: null });
  });
});

describe("readEnglishDraft", () => {
  it("fills missing texts with empty ones", () => {
    expect(readEnglishDraft(JSON.stringify({ soapS: "Chief complaint: neck pain.", translatedAt: "2026-03-04T10:00:00.000Z" }))).toEqual({
      soapS: "Chief complaint: neck pain.",
      soapO: "",
      soapA: "",
      soapP: "",
      translatedAt: "2026-03-04T10:00:00.000Z",
    });
    expect(readEnglishDraft("{")).toBeNull();
    expect(readEnglishDraft(JSON.stringify({ soapS: "x" }))?.translatedAt).toBeNull();
  });
});
