// How a typed number is read when a rule says what an unreadable entry counts as ("not a number
// counts as 60", "an empty, zero or unreadable entry becomes 1"). `NumberField` reads with it;
// code that holds number entries as text reads them with it too.

export interface NumberRule {
  /** What an empty or unreadable entry counts as. */
  whenNotANumber: number;
  /** A fraction is cut off (1.9 reads as 1). */
  wholeNumber?: boolean;
  /** Zero counts as not a number too. */
  zeroIsNotANumber?: boolean;
}

/** The number a text reads as under `rule`: its leading number ("12.5 min" is 12.5), else the rule's fallback. */
export function readNumber(text: string, rule: NumberRule): number {
  const read = Number.parseFloat(text);
  if (!Number.isFinite(read)) return rule.whenNotANumber;
  const value = rule.wholeNumber ? Math.trunc(read) : read;
  // `|| 0` folds -0 (from "-0.5" cut to a whole number) into 0.
  if (value === 0 && rule.zeroIsNotANumber) return rule.whenNotANumber;
  return value || 0;
}
