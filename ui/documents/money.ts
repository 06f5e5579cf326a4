// Money on documents and forms: "$" and exactly two decimals, no thousands separator.

export interface PricedLine {
  units: number;
  fee: number;
}

export function formatMoney(amount: number): string {
  // Rounding first keeps -0.004 from printing as "$-0.00".
  const cents = Math.round(amount * 100) / 100;
  return `$${(Object.is(cents, -0) ? 0 : cents).toFixed(2)}`;
}

export function lineAmount(line: PricedLine): number {
  return line.units * line.fee;
}

export function linesTotal(lines: readonly PricedLine[]): number {
  return lines.reduce((sum, line) => sum + lineAmount(line), 0);
}
