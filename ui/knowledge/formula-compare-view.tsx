import { useI18n } from "../i18n/use-i18n";
import type { ComparisonState } from "./formula-comparison";
import "./knowledge.css";

export function FormulaCompareView({ comparison }: { comparison: ComparisonState }) {
  const { t } = useI18n();
  const { nameA, nameB, setNameA, setNameB, result, error, running, canCompare, compare } = comparison;
  return (
    <div className="kn-compare">
      <form
        className="kn-compare__form"
        onSubmit={(event) => {
          event.preventDefault();
          compare();
        }}
      >
        <div className="kn-compare__fields">
          <label className="kn-compare__field">
            <span>{t("formula.formulaA")}</span>
            <input value={nameA} placeholder={t("formula.formulaAPlaceholder")} onChange={(e) => setNameA(e.target.value)} />
          </label>
          <label className="kn-compare__field">
            <span>{t("formula.formulaB")}</span>
            <input value={nameB} placeholder={t("formula.formulaBPlaceholder")} onChange={(e) => setNameB(e.target.value)} />
          </label>
        </div>
        <button type="submit" className="btn btn--seal kn-compare__button" disabled={!canCompare}>
          {running ? t("formula.comparing") : t("formula.compareBtn")}
        </button>
      </form>

      {error !== null && <div className="kn-error-panel">{error || t("formula.compareError")}</div>}

      {result && (
        <div className="kn-compare__result" data-testid="comparison">
          <div className="kn-keydiff">
            <div className="kn-keydiff__label">{t("formula.keyDiff")}</div>
            <strong>{result.key_differentiator}</strong>
          </div>
          <div className="kn-columns">
            {(
              [
                [nameA, result.indications_a, result.when_to_use_a],
                [nameB, result.indications_b, result.when_to_use_b],
              ] as const
            ).map(([name, indications, whenToUse], index) => (
              <section key={index} className="kn-column">
                <h3 className="kn-column__title">{name}</h3>
                <div className="kn-column__label">{t("formula.indications")}</div>
                <ul>
                  {indications.map((item, i) => (
                    <li key={i}>{item}</li>
                  ))}
                </ul>
                <div className="kn-shaded">
                  <div className="kn-column__label">{t("formula.whenToUse")}</div>
                  {whenToUse}
                </div>
              </section>
            ))}
          </div>
          {result.ingredient_overlap.length > 0 && (
            <div className="kn-shared" data-testid="shared-herbs">
              <div className="kn-column__label">{t("formula.sharedHerbs")}</div>
              <div className="kn-chips">
                {result.ingredient_overlap.map((herb) => (
                  <span key={herb} className="kn-pill kn-pill--green">
                    {herb}
                  </span>
                ))}
              </div>
            </div>
          )}
          <div className="kn-columns">
            {(
              [
                ["formula.similarities", result.similarities],
                ["formula.differences", result.differences],
              ] as const
            ).map(([label, items]) => (
              <section key={label} className="kn-column">
                <div className="kn-column__label">{t(label)}</div>
                <ul>
                  {items.map((item, i) => (
                    <li key={i}>{item}</li>
                  ))}
                </ul>
              </section>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}
