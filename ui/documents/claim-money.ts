// Claim amounts in whole cents. Units times a fee in binary floating point can land a hair off
// (19.99 × 3 = 59.97000000000001), and a claim whose total differs from the sum of its lines by
// a cent is rejected, so each line is worked out exactly from the decimal digits of its numbers,
// rounded half away from zero to the cent once, and only then added up.

const decimal = /^(-?)(\d+)(?:\.(\d+))?(?:e([+-]?\d+))?$/i;

/** A finite number as digits × 10^-scale, exactly as it prints (33.33 → 3333n, 2). */
function exactDecimal(value: number): { digits: bigint; scale: number } {
  const [, sign, whole, fraction = "", exponent = "0"] = decimal.exec(String(value))!;
  const digits = BigInt(sign + whole + fraction);
  const scale = fraction.length - Number(exponent);
  return scale < 0 ? { digits: digits * 10n ** BigInt(-scale), scale: 0 } : { digits, scale };
}

/** The amount of one service line, units × fee, in cents; NaN when either is not a finite number. */
export function lineCents(units: number, fee: number): number {
  if (!Number.isFinite(units) || !Number.isFinite(fee)) return Number.NaN;
  const u = exactDecimal(units);
  const f = exactDecimal(fee);
  const hundredths = u.digits * f.digits * 100n;
  const divisor = 10n ** BigInt(u.scale + f.scale);
  const half = divisor / 2n;
  const cents = hundredths < 0n ? -((-hundredths + half) / divisor) : (hundredths + half) / divisor;
  return Number(cents);
}

/** A claim's total in cents: the sum of its lines' amounts. */
export function totalCents(lines: readonly { units: number; fee: number }[]): number {
  return lines.reduce((sum, line) => sum + lineCents(line.units, line.fee), 0);
}

/** Cents as dollars with exactly two decimals and no "$" (23000 → "230.00"). */
export function centsText(cents: number): string {
  const sign = cents < 0 ? "-" : "";
  const whole = Math.abs(cents);
  return `${sign}${Math.floor(whole / 100)}.${String(whole % 100).padStart(2, "0")}`;
}
