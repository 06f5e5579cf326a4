import femaleUrl from "../assets/avatar-female.svg";
import maleUrl from "../assets/avatar-male.svg";

export interface PatientAvatarProps {
  gender?: string | null;
  name?: string | null;
  /** Diameter in pixels. */
  size?: number;
}

const stockPictures: Record<string, string> = { male: maleUrl, female: femaleUrl };

/** A round picture for a patient: the stock picture of the gender, else the name's first character. */
export function PatientAvatar({ gender, name, size = 40 }: PatientAvatarProps) {
  const picture = gender ? stockPictures[gender] : undefined;
  const style = { width: size, height: size, fontSize: size * 0.4 };
  if (picture) {
    return (
      <span className="avatar" style={style}>
        <img src={picture} alt="" />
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
