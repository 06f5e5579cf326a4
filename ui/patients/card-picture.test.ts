import { describe, expect, it } from "vitest";

import { cardBytes, cardProblem, cardProblemText, looksLikePicture, maxCardBytes } from "./card-picture";

const bytes = (...parts: (number[] | string)[]) =>
  new Uint8Array(parts.flatMap((p) => (typeof p === "string" ? [...p].map((c) => c.charCodeAt(0)) : p)));

describe("looksLikePicture", () => {
  it.each([
    ["JPEG", bytes([0xff, 0xd8, 0xff, 0xe0, 0, 0x10])],
    ["PNG", bytes([0x89], "PNG\r\n", [0x1a, 0x0a, 0, 0])],
    ["GIF", bytes("GIF89a", [1, 0])],
    ["WebP", bytes("RIFF", [1, 2, 3, 4], "WEBPVP8 ")],
    ["BMP", bytes("BM", [0, 0, 0, 0])],
    ["TIFF", bytes("II*", [0, 8, 0])],
    ["HEIC", bytes([0, 0, 0, 0x18], "ftypheic", [0])],
  ])("takes %s", (_, head) => {
    expect(looksLikePicture(head)).toBe(true);
  });

  it.each([
    ["text", bytes("hello, this is text")],
    ["PDF", bytes("%PDF-1.7\n")],
    ["RIFF audio", bytes("RIFF", [1, 2, 3, 4], "WAVEfmt ")],
    ["empty", bytes()],
    ["a cut PNG header", bytes([0x89], "PN")],
  ])("refuses %s", (_, head) => {
    expect(looksLikePicture(head)).toBe(false);
  });
});

describe("cardProblem", () => {
  const png = bytes([0x89], "PNG\r\n", [0x1a, 0x0a]);

  it("takes a picture, whatever its name and declared type", async () => {
    expect(await cardProblem(new File([png], "scan", { type: "" }))).toBeNull();
  });

  it("refuses a file that is not a picture even when its name says so", async () => {
    expect(await cardProblem(new File(["just words"], "card.png", { type: "image/png" }))).toBe("notPicture");
  });

  it("refuses a picture over 20 MB and takes one of exactly 20 MB", async () => {
    const filler = new Uint8Array(maxCardBytes - png.length);
    expect(await cardProblem(new File([png, filler], "big.png"))).toBeNull();
    expect(await cardProblem(new File([png, filler, new Uint8Array(1)], "big.png"))).toBe("tooLarge");
  });

  it("names the file in both languages", () => {
    expect(cardProblemText("tooLarge", "big.png", "en")).toBe(
      '"big.png" is larger than 20 MB and was not added. Choose a smaller picture.',
    );
    expect(cardProblemText("notPicture", "a.txt", "zh")).toContain("“a.txt”不是图片");
  });
});

describe("cardBytes", () => {
  it("gives the whole content as bytes", async () => {
    expect(await cardBytes(new File([bytes([0, 127, 128, 255])], "x"))).toEqual(new Uint8Array([0, 127, 128, 255]));
  });
});
