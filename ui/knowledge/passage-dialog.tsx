import type { ClassicPassage } from "../cloud/types";
import { useI18n } from "../i18n/use-i18n";
import { normaliseExcerpt } from "./classic-passages";
import { ModalCard } from "./modal-card";
import { bookTitle, cardVariant } from "./reference-text";
import "./knowledge.css";

export function PassageDialog({ passage, onClose }: { passage: ClassicPassage; onClose: () => void }) {
  const { locale, t } = useI18n();
  const interpretation = cardVariant(passage.modern_interpretation, passage.modern_interpretation_en, locale);
  return (
    <ModalCard
      label={bookTitle(passage.source_name)}
      onClose={onClose}
      className="kn-passage"
      header={
        <>
          <h2 className="kn-passage__title kn-serif">{bookTitle(passage.source_name)}</h2>
          {passage.chapter && <p className="kn-detail__sub">{passage.chapter}</p>}
        </>
      }
    >
      <div className="kn-detail__label">{t("classics.excerpt")}</div>
      <p className="kn-passage__excerpt kn-serif">{normaliseExcerpt(passage.text_excerpt ?? "")}</p>
      {interpretation && (
        <div className="kn-shaded">
          <div className="kn-detail__label">{t("classics.modernInterp")}</div>
          {interpretation}
        </div>
      )}
    </ModalCard>
  );
}
