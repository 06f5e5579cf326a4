// A syntax check of an 837P interchange, written from the X12 standard (X12.5 and X12.6, and the
// structure rules of the 005010X222A1 guide) so the claim writer can be held to it in tests:
// the fixed-width ISA header and its delimiters, the control envelopes and their counts, the
// character sets, empty and trailing elements, element sizes, dates, the HL tree, service-line
// numbering and the claim total. It answers every problem found, as text, in file order.

const isaWidths = [2, 10, 2, 10, 2, 15, 2, 15, 6, 4, 1, 5, 9, 1, 1, 1];
const isaLength = 3 + isaWidths.reduce((sum, w) => sum + w + 1, 0) + 1; // 106 with its terminator

// The characters of the basic and extended sets, besides the delimiters.
const characterSet = /^[A-Za-z0-9 !"&'()+,\-./;?=%@[\]_{}\\|<>#$]*$/;

/** Per segment: the most elements it may carry, and the positions that must not be empty. */
const segmentRules: Record<string, { max: number; required: number[] }> = {
  ISA: { max: 16, required: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16] },
  GS: { max: 8, required: [1, 2, 3, 4, 5, 6, 7, 8] },
  ST: { max: 3, required: [1, 2, 3] },
  BHT: { max: 6, required: [1, 2, 3, 4, 5, 6] },
  NM1: { max: 12, required: [1, 2, 3, 8, 9] },
  PER: { max: 8, required: [1, 3, 4] },
  HL: { max: 4, required: [1, 3, 4] },
  PRV: { max: 6, required: [1, 2, 3] },
  N3: { max: 2, required: [1] },
  N4: { max: 7, required: [1, 2, 3] },
  REF: { max: 4, required: [1, 2] },
  SBR: { max: 9, required: [1, 2, 9] },
  DMG: { max: 11, required: [1, 2, 3] },
  CLM: { max: 20, required: [1, 2, 5, 6, 7, 8, 9] },
  HI: { max: 12, required: [1] },
  LX: { max: 1, required: [1] },
  SV1: { max: 21, required: [1, 2, 3, 4, 7] },
  DTP: { max: 3, required: [1, 2, 3] },
  SE: { max: 2, required: [1, 2] },
  GE: { max: 2, required: [1, 2] },
  IEA: { max: 2, required: [1, 2] },
};

/** Sizes of the elements the clearinghouse checks, "ID:position" → [least, most] characters. */
const elementSizes: Record<string, [number, number]> = {
  "GS:2": [2, 15],
  "GS:3": [2, 15],
  "GS:6": [1, 9],
  "BHT:3": [1, 50],
  "NM1:3": [1, 60],
  "NM1:4": [1, 35],
  "NM1:9": [2, 80],
  "PER:2": [1, 60],
  "PER:4": [10, 10],
  "N3:1": [1, 55],
  "N4:1": [2, 30],
  "N4:2": [2, 2],
  "N4:3": [3, 15],
  "REF:2": [1, 50],
  "SBR:3": [1, 50],
  "CLM:1": [1, 38],
  "SV1:4": [1, 15],
};

const amount = /^-?\d{1,15}(\.\d{1,2})?$/;

function isCalendarDate(ccyymmdd: string): boolean {
  const parts = /^(\d{4})(\d{2})(\d{2})$/.exec(ccyymmdd);
  if (!parts) return false;
  const [year, month, day] = parts.slice(1).map(Number);
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

const cents = (value: string) => Math.round(Number(value) * 100);

export function x12SyntaxProblems(text: string): string[] {
  const problems: string[] = [];
  // The header names the delimiters: the element separator follows "ISA", the component
  // separator is ISA16 and the segment terminator the character after it.
  const element = text[3];
  let isa16 = 3;
  for (let n = 1; n < 16 && isa16 >= 0; n += 1) isa16 = text.indexOf(element, isa16 + 1);
  if (!text.startsWith("ISA") || isa16 < 0 || isa16 + 2 >= text.length) {
    return ["the interchange does not start with a whole ISA"];
  }
  const component = text[isa16 + 1];
  const terminator = text[isa16 + 2];
  if (!text.endsWith(terminator)) problems.push("the last segment does not end with the terminator");

  // Segments are split at the terminator; one line feed after it is allowed as a readable suffix.
  const segments = text
    .slice(0, text.endsWith(terminator) ? -1 : undefined)
    .split(terminator)
    .map((segment, i) => (i > 0 && segment.startsWith("\n") ? segment.slice(1) : segment));
  const rows = segments.map((segment) => segment.split(element));
  const isa = rows[0];
  const repetition = isa[11];

  isaWidths.forEach((width, i) => {
    if (isa[i + 1]?.length !== width) problems.push(`ISA${i + 1} is not ${width} characters wide`);
  });
  if (segments[0].length + 1 !== isaLength) problems.push(`ISA is not ${isaLength} characters long`);
  if (!/^\d{9}$/.test(isa[13] ?? "")) problems.push("ISA13 is not nine digits");
  if (!isCalendarDate(`20${isa[9]}`)) problems.push("ISA09 is not a date");
  if (!/^([01]\d|2[0-3])[0-5]\d$/.test(isa[10] ?? "")) problems.push("ISA10 is not a time");
  if (new Set([element, component, repetition, terminator]).size !== 4) {
    problems.push("the delimiters are not distinct");
  }

  rows.forEach((row, index) => {
    const id = row[0];
    const where = `segment ${index + 1} (${id})`;
    const rule = segmentRules[id];
    if (!/^[A-Z][A-Z0-9]{1,2}$/.test(id)) problems.push(`${where}: not a segment identifier`);
    if (!rule) return void problems.push(`${where}: not a segment of this transaction`);
    if (row.length - 1 > rule.max) problems.push(`${where}: more than ${rule.max} elements`);
    if (row.length > 1 && row[row.length - 1] === "") problems.push(`${where}: ends with an empty element`);
    for (const position of rule.required) {
      if (!row[position]) problems.push(`${where}: ${id}${position} is empty`);
    }
    row.slice(1).forEach((value, i) => {
      const name = `${id}${i + 1}`;
      const data = id === "ISA" && (i === 10 || i === 15) ? "" : value; // ISA11 and ISA16 name delimiters
      for (const part of data.split(component)) {
        if (!characterSet.test(part)) {
          problems.push(`${where}: ${name} holds characters outside the X12 sets`);
        }
        if (part.includes(repetition)) problems.push(`${where}: ${name} holds the repetition separator`);
      }
      if (data.includes(component) && data.endsWith(component)) {
        problems.push(`${where}: ${name} ends with an empty component`);
      }
      const size = elementSizes[`${id}:${i + 1}`];
      if (size && value !== "" && (value.length < size[0] || value.length > size[1])) {
        problems.push(`${where}: ${name} is not ${size[0]}–${size[1]} characters`);
      }
    });
  });

  problems.push(...envelopeProblems(rows), ...claimProblems(rows, component));
  return problems;
}

function envelopeProblems(rows: string[][]): string[] {
  const problems: string[] = [];
  const ids = rows.map((row) => row[0]);
  const isa = rows[0];
  const iea = rows[rows.length - 1];
  if (iea[0] !== "IEA") return ["the interchange does not end with IEA"];
  if (iea[2] !== isa[13]) problems.push("IEA02 does not match ISA13");
  if (Number(iea[1]) !== ids.filter((id) => id === "GS").length) {
    problems.push("IEA01 does not count the groups");
  }

  let group: string[] | null = null;
  let transaction: { st: string[]; start: number } | null = null;
  let transactions = 0;
  rows.slice(1, -1).forEach((row, offset) => {
    const index = offset + 1;
    const id = row[0];
    if (id === "GS") {
      if (group) problems.push("a group opens inside a group");
      group = row;
      transactions = 0;
    } else if (id === "GE") {
      if (!group) return void problems.push("GE without GS");
      if (row[2] !== group[6]) problems.push("GE02 does not match GS06");
      if (Number(row[1]) !== transactions) problems.push("GE01 does not count the transaction sets");
      group = null;
    } else if (id === "ST") {
      if (!group) problems.push("ST outside a group");
      if (transaction) problems.push("a transaction set opens inside a transaction set");
      if (group && row[3] !== group[8]) problems.push("ST03 does not match GS08");
      transaction = { st: row, start: index };
      transactions += 1;
    } else if (id === "SE") {
      if (!transaction) return void problems.push("SE without ST");
      if (row[2] !== transaction.st[2]) problems.push("SE02 does not match ST02");
      if (Number(row[1]) !== index - transaction.start + 1) {
        problems.push("SE01 does not count the segments from ST to SE");
      }
      transaction = null;
    } else if (!transaction) {
      problems.push(`${id} outside a transaction set`);
    }
  });
  if (group || transaction) problems.push("an envelope is left open");
  return problems;
}

function claimProblems(rows: string[][], component: string): string[] {
  const problems: string[] = [];
  const hl = rows.filter((row) => row[0] === "HL");
  hl.forEach((row, i) => {
    if (row[1] !== String(i + 1)) problems.push(`HL01 ${row[1]} is out of sequence`);
    if (row[2] && !hl.slice(0, i).some((parent) => parent[1] === row[2])) {
      problems.push(`HL ${row[1]} names an unknown parent`);
    }
    const hasChildren = hl.some((child) => child[2] === row[1]);
    if (row[4] !== (hasChildren ? "1" : "0")) {
      problems.push(`HL04 of HL ${row[1]} does not say whether it has children`);
    }
  });
  rows
    .filter((row) => row[0] === "LX")
    .forEach((row, i) => {
      if (row[1] !== String(i + 1)) problems.push(`LX01 ${row[1]} is out of sequence`);
    });
  for (const row of rows) {
    const [id] = row;
    const d8 = id === "DMG" && row[1] === "D8" ? row[2] : id === "DTP" && row[2] === "D8" ? row[3] : null;
    if (d8 !== null && !isCalendarDate(d8)) problems.push(`${id}: ${d8} is not a CCYYMMDD date`);
    if ((id === "CLM" || id === "SV1") && !amount.test(row[2] ?? "")) {
      problems.push(`${id}02 is not an amount`);
    }
    if (id === "SV1" && !(row[1] ?? "").startsWith(`HC${component}`)) {
      problems.push("SV101 is not an HC procedure");
    }
    if (id === "HI") {
      row.slice(1).forEach((code, i) => {
        const qualifier = i === 0 ? "ABK" : "ABF";
        if (!new RegExp(`^${qualifier}\\${component}[A-Z0-9]{3,7}$`).test(code)) {
          problems.push(`HI${i + 1} is not an ${qualifier} diagnosis`);
        }
      });
    }
  }
  const clm = rows.find((row) => row[0] === "CLM");
  const lines = rows.filter((row) => row[0] === "SV1");
  if (clm && cents(clm[2]) !== lines.reduce((sum, row) => sum + cents(row[2]), 0)) {
    problems.push("CLM02 is not the sum of the SV102 line amounts");
  }
  return problems;
}
