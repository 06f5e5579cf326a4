// What the account screen shows of the credit ledger: amounts, tiers, charge types, when a
// transaction happened, and the default period of the usage details.

import type { Transaction } from "../cloud/types";
import type { Locale } from "../i18n/i18n";
import type { DictionaryKey } from "../i18n/keys";
import { localDateText } from "../shell/dates";

/** The credit top-ups of the history card. */
export const historyTypes = "monthly_grant,purchase,admin_grant,refund";
/** Every type the service charges under, so that the usage list accounts for the whole balance. */
export const usageTypes = "diagnosis,tongue_analysis,translation,letter,search";
export const historyLimit = 20;
export const usageLimit = 500;

/** A credit amount with two decimals: 3 → "3.00", −0.5 → "-0.50". */
export function creditText(amount: number): string {
  return amount.toFixed(2);
}

/** An amount of the ledger, "+" in front of credit added: +80 → "+80.00". */
export function signedCreditText(amount: number): string {
  return (amount > 0 ? "+" : "") + creditText(amount);
}

export function amountTone(amount: number): "success" | "danger" {
  return amount > 0 ? "success" : "danger";
}

export type TierTone = "vip" | "standard" | "neutral";

/** The tier chip: a known tier's label and colours; any other value as it comes, neutral. */
export function tierChip(tier: string): { label: DictionaryKey | null; text: string; tone: TierTone } {
  if (tier === "vip") return { label: "account.tierVip", text: tier, tone: "vip" };
  if (tier === "standard") return { label: "account.tierStandard", text: tier, tone: "standard" };
  if (tier === "free") return { label: "account.tierFree", text: tier, tone: "neutral" };
  return { label: null, text: tier, tone: "neutral" };
}

const chargeLabels: Record<string, DictionaryKey> = {
  diagnosis: "account.creditDiagnosis",
  tongue_analysis: "account.creditTongue",
  translation: "account.creditRefine",
  letter: "account.creditLetter",
  search: "account.creditSearch",
};

/** The label of a charge type the interface knows; null for one to show as it comes. */
export function chargeLabel(type: string): DictionaryKey | null {
  return Object.hasOwn(chargeLabels, type) ? chargeLabels[type] : null;
}

/**
 * End today, start on the same day number a month earlier; a day the earlier month lacks rolls
 * over into the next, so 31 March starts on 3 March (2 March in a leap year).
 */
export function defaultUsagePeriod(today: Date): { start: string; end: string } {
  const start = new Date(today.getFullYear(), today.getMonth() - 1, today.getDate());
  return { start: localDateText(start), end: localDateText(today) };
}

/** The local time of day of `when` as HH:MM, 24-hour. */
export function localTimeText(when: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(when.getHours())}:${pad(when.getMinutes())}`;
}

/** The moment of a timestamp text, or null when it is not one. */
export function parseTimestamp(text: string): Date | null {
  const when = new Date(text);
  return Number.isNaN(when.getTime()) ? null : when;
}

/** When a transaction happened, as its rows show it: "Mar 5, 2025 23:30" in local time. */
export function transactionWhen(transaction: Pick<Transaction, "created_at">, locale: Locale): string {
  const when = parseTimestamp(transaction.created_at);
  if (!when) return transaction.created_at;
  const date = when.toLocaleDateString(locale === "zh" ? "zh-CN" : "en-US", {
    year: "numeric",
    month: "short",
    day: "numeric",
  });
  return `${date} ${localTimeText(when)}`;
}

/** The account page of the product web site, in the interface's language. */
export function portalPath(locale: Locale): string {
  return locale === "zh" ? "/zh/account" : "/en/account";
}
