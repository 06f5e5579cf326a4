// Text values as an X12 interchange may carry them. A claim file may hold only the characters of
// the X12 basic and extended character sets; anything else (a tab, a line feed, an accented or a
// Chinese letter) makes the whole interchange invalid at the clearinghouse. The four delimiters
// of our files ("*", ":", "^", "~") are removed from values as well.

// Letters the decomposition below leaves whole, written as their plain Latin spelling.
const latinSpellings: Record<string, string> = {
  ß: "ss",
  æ: "ae",
  Æ: "AE",
  œ: "oe",
  Œ: "OE",
  ø: "o",
  Ø: "O",
  ł: "l",
  Ł: "L",
  đ: "d",
  Đ: "D",
  ð: "d",
  Ð: "D",
  þ: "th",
  Þ: "Th",
  ı: "i",
};

// Basic set: A–Z, 0–9, space and ! " & ' ( ) + , - . / ; ? = (the delimiters * and : are left
// out); extended set: a–z and % @ [ ] _ { } \ | < > # $ (^ and ~ left out).
const outsideCharacterSet = /[^A-Za-z0-9 !"&'()+,\-./;?=%@[\]_{}\\|<>#$]/g;

/**
 * A value cleaned for the claim file: accents dropped (García → Garcia), control characters and
 * other white space turned into spaces, every other character outside the X12 sets removed, runs
 * of spaces collapsed, and the ends trimmed.
 */
export function cleanX12(value: string): string {
  return value
    .normalize("NFD")
    .replace(/\p{M}/gu, "")
    .replace(/[ßæÆœŒøØłŁđĐðÐþÞı]/g, (letter) => latinSpellings[letter])
    .replace(/[\p{Cc}\s]/gu, " ")
    .replace(outsideCharacterSet, "")
    .replace(/ {2,}/g, " ")
    .trim();
}

/** True when the cleaned value still holds a letter, as a name on a claim must. */
export function holdsLatinLetter(value: string): boolean {
  return /[A-Za-z]/.test(cleanX12(value));
}
