export declare const fontFilePaths: { cjk: string; symbols: string };
export declare function readFontFiles(): { cjk: Uint8Array; symbols: Uint8Array };
/** Writes the bytes to a temporary file and reads its text back with pdftotext (-layout when asked). */
export declare function extractPdfText(bytes: Uint8Array, name: string, layout: boolean): { text: string; pages: number; path: string };
/** The characters fontconfig's fc-query finds in a font file, as code points in ascending order. */
export declare function fontCharset(bytes: Uint8Array, name: string): number[];
