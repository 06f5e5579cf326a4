import type { InsurancePlan, Insurer } from "../cloud/types";

/** The insurer's name, followed by its region in parentheses when it has one. */
export function insurerLabel(insurer: Insurer): string {
  return insurer.region ? `${insurer.name} (${insurer.region})` : insurer.name;
}

/** The plan's name, followed by its type in parentheses when it has one. */
export function planLabel(plan: InsurancePlan): string {
  return plan.plan_type ? `${plan.name} (${plan.plan_type})` : plan.name;
}
