import type { JSX } from "react";

export interface PatientAvatarProps {
  gender?: string | null;
  name?: string | null;
  /** Diameter in pixels. */
  size?: number;
}

// The stock pictures are drawn in place rather than as images: an image is decoded after the
// frame it first appears in, so a list of patients changed once more, avatars and all, a fifth
// of a second after it was drawn.
const stockPictures: Record<string, JSX.Element> = {
  male: (
    <svg viewBox="0 0 64 64" aria-hidden="true" data-picture="male">
      <circle cx="32" cy="32" r="32" fill="#d9e3dc" />
      <path d="M10 58c3-12 12-17 22-17s19 5 22 17a32 32 0 0 1-44 0z" fill="#2f5d57" />
      <circle cx="32" cy="27" r="11" fill="#e8c9a6" />
      <path d="M21 25c0-8 5-12 11-12s11 4 11 12c-3-3-7-5-11-5s-8 2-11 5z" fill="#1a2e2a" />
    </svg>
  ),
  female: (
    <svg viewBox="0 0 64 64" aria-hidden="true" data-picture="female">
      <circle cx="32" cy="32" r="32" fill="#f0ddd6" />
      <path d="M19 30c-1-12 5-18 13-18s14 6 13 18l1 14H18z" fill="#1a2e2a" />
      <path d="M10 58c3-12 12-17 22-17s19 5 22 17a32 32 0 0 1-44 0z" fill="#a83728" />
      <circle cx="32" cy="28" r="10.5" fill="#eed0b0" />
      <path d="M21 27c1-7 6-10 11-10s10 3 11 10c-4-2-8-5-11-8c-3 3-7 6-11 8z" fill="#1a2e2a" />
    </svg>
  ),
};

/** A round picture for a patient: the stock picture of the gender, else the name's first character. */
export function PatientAvatar({ gender, name, size = 40 }: PatientAvatarProps) {
  const picture = gender ? stockPictures[gender] : undefined;
  const style = { width: size, height: size, fontSize: size * 0.4 };
  if (picture) {
    return (
      <span className="avatar" style={style}>
        {picture}
      </span>
    );
  }
  // Array.from keeps a character outside the Basic Multilingual Plane whole.
  const initial = name ? (Array.from(name)[0] ?? "?") : "?";
  return (
    <span className="avatar" style={style} data-testid="avatar-initial">
      {initial}
    </span>
  );
}
