export declare const fontFilePaths: { cjk: string; symbols: string };
export declare function readFontFiles(): { cjk: string; symbols: string };
/** Writes the bytes to a temporary file and reads its text back with pdftotext (-layout when asked). */
export declare function extractPdfText(bytes: Uint8Array, name: string, layout: boolean): { text: string; pages: number; path: string };
