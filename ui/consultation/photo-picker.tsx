// The tongue photograph: chosen for a preview only (the visit stores just that one was attached).
// The preview shows the file through a temporary object address, released when the photo is
// replaced or removed and when the screen closes. A file that is not a picture is refused
// before any preview.

import { type RefObject, useEffect, useRef, useState } from "react";

import cameraUrl from "../assets/icon-camera.svg";
import { useI18n } from "../i18n/use-i18n";
import { cardProblem, cardProblemText } from "../patients/card-picture";
import "./consultation.css";

export interface TonguePhoto {
  current: { name: string; url: string } | null;
  /** Why the last chosen file was refused, as shown; empty when it was not. */
  refusal: string;
  choose: (file: File) => Promise<void>;
  remove: () => void;
  input: RefObject<HTMLInputElement | null>;
}

export function useTonguePhoto(): TonguePhoto {
  const { locale } = useI18n();
  const [current, setCurrent] = useState<TonguePhoto["current"]>(null);
  const [refusal, setRefusal] = useState("");
  const input = useRef<HTMLInputElement>(null);
  const address = useRef<string | null>(null);

  const release = () => {
    if (address.current) URL.revokeObjectURL(address.current);
    address.current = null;
  };
  useEffect(() => release, []);

  const clearInput = () => {
    if (input.current) input.current.value = "";
  };

  return {
    current,
    refusal,
    input,
    async choose(file) {
      const problem = await cardProblem(file);
      if (problem) {
        setRefusal(cardProblemText(problem, file.name, locale));
        clearInput();
        return;
      }
      release();
      address.current = URL.createObjectURL(file);
      setCurrent({ name: file.name, url: address.current });
      setRefusal("");
    },
    remove() {
      release();
      setCurrent(null);
      clearInput();
    },
  };
}

export function PhotoPicker({ photo }: { photo: TonguePhoto }) {
  const { t } = useI18n();
  return (
    <div className="photo-picker">
      <label className="btn photo-picker__upload">
        <img src={cameraUrl} alt="" className="cs-icon" />
        {t("consult.tongue.upload")}
        <input
          ref={photo.input}
          type="file"
          accept="image/*"
          name="tongue_photo"
          onChange={(event) => {
            const file = event.target.files?.[0];
            if (file) void photo.choose(file);
          }}
        />
      </label>
      {photo.current && (
        <span className="photo-picker__chosen">
          <img src={photo.current.url} alt="" className="photo-picker__thumb" />
          <span>{t("consult.tongue.photoStored", { name: photo.current.name })}</span>
          <button type="button" className="link-danger" onClick={photo.remove}>
            {t("consult.tongue.removePhoto")}
          </button>
        </span>
      )}
      {photo.refusal && <p className="photo-picker__refusal">{photo.refusal}</p>}
    </div>
  );
}
