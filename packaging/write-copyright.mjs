// Writes the package's copyright file: the template with Velmora's own terms, then one stanza
// for every npm package that is built into the interface (the runtime dependencies in
// package-lock.json), with the licence texts those packages ship.
//   node write-copyright.mjs UI_DIR BUILT_UI_DIR TEMPLATE OUTPUT
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join, relative } from "node:path";

const [uiDir, builtDir, templateFile, outputFile] = process.argv.slice(2);
const template = readFileSync(templateFile, "utf8");

// A font that ships with the interface needs its own stanza in the template.
const fonts = listFiles(builtDir).filter((file) => /\.(ttf|otf|woff2?)$/i.test(file));
const unlisted = fonts.filter((file) => !template.includes(file.split("/").pop()));
if (unlisted.length) {
  console.error(`${templateFile} does not name the licence of ${unlisted.join(", ")}`);
  process.exit(1);
}

const lock = JSON.parse(readFileSync(join(uiDir, "package-lock.json"), "utf8"));
const bundled = Object.entries(lock.packages)
  .filter(([path, entry]) => path.startsWith("node_modules/") && !entry.dev && !entry.devOptional)
  .map(([path, entry]) => ({ path, name: path.replace(/^.*node_modules\//, ""), ...entry }))
  .sort((a, b) => a.name.localeCompare(b.name));

const stanzas = [];
const licences = new Map();
for (const pkg of bundled) {
  const dir = join(uiDir, pkg.path);
  const manifest = JSON.parse(readFileSync(join(dir, "package.json"), "utf8"));
  const licence = pkg.license ?? manifest.license;
  if (!licence) throw new Error(`${pkg.name} names no licence`);
  const text = licenceText(dir);
  if (!text) throw new Error(`${pkg.name} ships no licence file`);
  const lines = text.split("\n");
  const notices = lines.filter(isNotice).map((line) => line.trim().replace(/^copyright\s*(\(c\)|©)?\s*/i, ""));
  const author = typeof manifest.author === "string" ? manifest.author : manifest.author?.name;
  stanzas.push(
    [
      `Files: ui/${pkg.path}/*`,
      `Copyright: ${(notices.length ? notices : [`the authors of ${pkg.name}${author ? `, ${author}` : ""}`]).join("\n ")}`,
      `License: ${licence}`,
      `Comment: ${pkg.name} ${pkg.version}, built into the interface`,
    ].join("\n"),
  );
  if (!licences.has(licence)) licences.set(licence, lines.filter((line) => !isNotice(line) && !isTitle(line)));
}

// Licences that Debian ships in /usr/share/common-licenses are named there, not repeated.
const common = [
  [/Apache License[\s\S]*Version 2\.0/, "Apache-2.0"],
  [/Mozilla Public License[\s\S]*Version 2\.0/, "MPL-2.0"],
];
const paragraphs = [...licences].map(([name, lines]) => {
  const shared = common.filter(([marker]) => marker.test(lines.join("\n"))).map(([, file]) => file);
  const text = shared.length
    ? shared.map((file) => `On Debian systems the full text of the ${file} licence is in /usr/share/common-licenses/${file}.`)
    : lines;
  return `License: ${name}\n${indent(trimBlank(text))}`;
});
writeFileSync(outputFile, [template.trimEnd(), ...stanzas, ...paragraphs].join("\n\n") + "\n");

function listFiles(dir) {
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => relative(dir, join(entry.parentPath, entry.name)));
}

function licenceText(dir) {
  const file = readdirSync(dir).find((name) => /^(licen[cs]e|copying)([-.][\w.-]+)?$/i.test(name));
  return file ? readFileSync(join(dir, file), "utf8").replace(/\r\n?/g, "\n") : null;
}

function isNotice(line) {
  return /^\s*copyright\s+(\(c\)|©|\d)/i.test(line);
}

function isTitle(line) {
  return /^\s*\(?(the\s+)?mit license\)?(\s*\(mit\))?\s*$/i.test(line);
}

function trimBlank(lines) {
  let start = 0;
  let end = lines.length;
  while (start < end && !lines[start].trim()) start++;
  while (end > start && !lines[end - 1].trim()) end--;
  return lines.slice(start, end);
}

// Continuation lines of a control field: one leading space, an empty line written as " ." and
// never two in a row.
function indent(lines) {
  return lines
    .filter((line, i) => line.trim() || lines[i - 1]?.trim())
    .map((line) => (line.trim() ? ` ${line.trimEnd()}` : " ."))
    .join("\n");
}
