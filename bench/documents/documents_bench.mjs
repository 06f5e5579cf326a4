// Documents benchmark (figures, not tests), run by bench/documents/run under Xvfb: in the app's
// real window, the time from data to PDF bytes of a one-page superbill, a three-page clinical
// report with a forty-visit pain trend and a letter, all with Chinese text; the first build's
// loading of the PDF writer and of the fonts is timed apart. RUNS=N builds of each (default 15).
//
// The interface's PDF modules are bundled for the page from ui/documents (page-entry.ts) and
// served on loopback; the writer's chunk is fetched on first use as the app fetches its own, and
// the fonts come from the app itself.

import { createServer } from "node:http";
import { mkdtemp, readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { startApp } from "../../e2e/harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ui = resolve(here, "../../ui");
const runs = Number(process.env.RUNS ?? 15);
const targetMs = 300;
const sizeTarget = 200 * 1024;

const { build } = await import(pathToFileURL(createRequire(join(ui, "package.json")).resolve("vite")).href);
const out = await mkdtemp(join(tmpdir(), "velmora-documents-bench-"));
await build({
  root: ui,
  configFile: false,
  logLevel: "warn",
  build: { outDir: out, emptyOutDir: true, lib: { entry: join(here, "page-entry.ts"), formats: ["es"], fileName: "page-entry" } },
});

const server = createServer(async (req, res) => {
  const file = join(out, new URL(req.url, "http://x").pathname);
  if (!file.startsWith(out)) return res.writeHead(404).end();
  try {
    const body = await readFile(file);
    res.writeHead(200, { "content-type": "text/javascript", "access-control-allow-origin": "*" });
    res.end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const entryUrl = `http://127.0.0.1:${server.address().port}/page-entry.js`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const verdict = (ms, target = targetMs) => (ms <= target ? "meets" : "MISSES");

const app = await startApp();
try {
  const page = (script, ...args) => app.driver.executeAsyncScript(script, ...args);
  const loading = await page(
    `const [url, done] = arguments;
     import(url).then(async (bench) => { window.documentsBench = bench; done(await bench.loadEverything()); }, (e) => done({ error: String(e) }));`,
    entryUrl,
  );
  if (loading.error) throw new Error(loading.error);
  console.log("first build's loading (once per session):");
  console.log(`  PDF writer and table plug-in  ${loading.writerMs.toFixed(0)} ms`);
  console.log(`  fonts (CJK 4 MB, symbols)     ${loading.fontsMs.toFixed(0)} ms`);

  const documents = {
    superbill: "one-page superbill, Chinese names",
    clinical: "clinical report, 40-visit pain trend",
    letter: "prior-authorization letter",
  };
  console.log(`data to PDF bytes, ${runs} builds each after loading (target ${targetMs} ms each):`);
  for (const [name, title] of Object.entries(documents)) {
    const timings = [];
    for (let i = 0; i < runs; i++) {
      const timed = await page(
        `const [name, done] = arguments;
         window.documentsBench.time(name).then(done, (e) => done({ error: String(e) }));`,
        name,
      );
      if (timed.error) throw new Error(timed.error);
      timings.push(timed);
    }
    const ms = timings.map((t) => t.ms);
    const { bytes, pages } = timings[0];
    const phase = (key) => median(timings.map((t) => t[key])).toFixed(0);
    console.log(
      `  ${title.padEnd(38)} first ${ms[0].toFixed(0)} ms  median ${median(ms).toFixed(0)} ms  worst ${Math.max(...ms).toFixed(0)} ms` +
        `  → median ${verdict(median(ms))} ${targetMs} ms  (${pages} page${pages === 1 ? "" : "s"}, ${(bytes / 1024).toFixed(1)} KB)`,
    );
    console.log(`  ${"".padEnd(38)} median fonts ${phase("fontsMs")} ms, layout ${phase("layoutMs")} ms, output ${phase("outputMs")} ms`);
    if (name === "superbill") console.log(`  ${"".padEnd(38)} size ${(bytes / 1024).toFixed(1)} KB → ${verdict(bytes, sizeTarget)} 200 KB`);
  }
} finally {
  await app.close();
  server.close();
}
