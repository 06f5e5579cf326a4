import { useState } from "react";

import { apiClient } from "../cloud/client";
import type { FormulaComparison } from "../cloud/types";
import { errorText } from "../lib/error-text";

export interface ComparisonState {
  nameA: string;
  nameB: string;
  setNameA(name: string): void;
  setNameB(name: string): void;
  result: FormulaComparison | null;
  /** The failure's own message; empty when it carried none. */
  error: string | null;
  running: boolean;
  canCompare: boolean;
  compare(): void;
}

/** The Compare tab's inputs, last result and error; they outlive switching tabs. */
export function useFormulaComparison(): ComparisonState {
  const [nameA, setNameA] = useState("");
  const [nameB, setNameB] = useState("");
  const [result, setResult] = useState<FormulaComparison | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const canCompare = !running && nameA.trim() !== "" && nameB.trim() !== "";

  const compare = () => {
    if (!canCompare) return;
    setError(null);
    setResult(null);
    setRunning(true);
    apiClient
      .compareFormulas(nameA.trim(), nameB.trim())
      .then(setResult, (failure: unknown) => setError(errorText(failure)))
      .finally(() => setRunning(false));
  };

  return { nameA, nameB, setNameA, setNameB, result, error, running, canCompare, compare };
}
