import type { Locale } from "../i18n/i18n";

/** The largest card picture taken: 20 MB. */
export const maxCardBytes = 20 * 1024 * 1024;

const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));

// Leading bytes of the picture formats a web view can show; null matches any byte.
const signatures: readonly (readonly (number | null)[])[] = [
  [0xff, 0xd8, 0xff], // JPEG
  [0x89, ...ascii("PNG\r\n"), 0x1a, 0x0a],
  ascii("GIF87a"),
  ascii("GIF89a"),
  [...ascii("RIFF"), null, null, null, null, ...ascii("WEBP")],
  ascii("BM"),
  [...ascii("II*"), 0], // TIFF, little-endian
  [...ascii("MM"), 0, 0x2a], // TIFF, big-endian
  [0, 0, 1, 0], // ICO
  ...["heic", "heix", "mif1", "msf1", "avif"].map((brand) => [null, null, null, null, ...ascii("ftyp" + brand)]),
];

/** The number of leading bytes that decide whether a file is a picture. */
export const signatureLength = Math.max(...signatures.map((s) => s.length));

export function looksLikePicture(head: Uint8Array): boolean {
  return signatures.some(
    (signature) => head.length >= signature.length && signature.every((b, i) => b === null || head[i] === b),
  );
}

// FileReader rather than Blob.arrayBuffer: the test DOM has only the older interface.
function readBytes(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error("the file could not be read"));
    reader.readAsArrayBuffer(blob);
  });
}

export type CardProblem = "tooLarge" | "notPicture";

/** Why a chosen file cannot be a card picture, or null when it can. */
export async function cardProblem(file: File): Promise<CardProblem | null> {
  if (file.size > maxCardBytes) return "tooLarge";
  const head = await readBytes(file.slice(0, signatureLength));
  return looksLikePicture(head) ? null : "notPicture";
}

// No dictionary key covers these refusals, so the form carries them in both languages.
const problemTexts: Record<Locale, Record<CardProblem, (name: string) => string>> = {
  en: {
    tooLarge: (name) => `"${name}" is larger than 20 MB and was not added. Choose a smaller picture.`,
    notPicture: (name) => `"${name}" is not a picture and was not added. Choose a JPEG, PNG or other image file.`,
  },
  zh: {
    tooLarge: (name) => `“${name}”超过 20 MB，未添加。请选择较小的图片。`,
    notPicture: (name) => `“${name}”不是图片，未添加。请选择 JPEG、PNG 等图片文件。`,
  },
};

export function cardProblemText(problem: CardProblem, fileName: string, locale: Locale): string {
  return problemTexts[locale][problem](fileName);
}

/** The file's content, read whole: the host is sent bytes, never the File itself. */
export function cardBytes(file: File): Promise<Uint8Array> {
  return readBytes(file);
}
