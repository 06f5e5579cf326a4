import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { after, before, describe } from "node:test";
import { promisify } from "node:util";
import { join } from "node:path";
import { readFile, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { createHash } from "node:crypto";
import { By } from "selenium-webdriver";

import { appBinary, cloudBuilt, journey, startApp } from "../harness.mjs";
import { noisePng } from "../png.mjs";

const run = promisify(execFile);
let app;
const current = () => app;

// Waits until the interface has drawn into its root element; answers the page's path.
async function interfaceShown() {
  await app.driver.wait(
    async () => app.driver.executeScript("return document.getElementById('root')?.childElementCount > 0"),
    10000,
    "the interface did not draw",
  );
  return app.driver.executeScript("return location.pathname");
}

// What the velmora scheme answers for a path, fetched by the page itself.
async function served(path) {
  return app.driver.executeAsyncScript(
    `const [path, done] = arguments;
     fetch(path).then(async (r) => done({ type: r.headers.get("content-type"), body: await r.text() }), (e) => done({ error: String(e) }));`,
    path,
  );
}

// Shows a picture in the page and reports whether it loaded, and at what width.
async function showPicture(url) {
  return app.driver.executeAsyncScript(
    `const [url, done] = arguments;
     const img = new Image();
     img.onload = () => done({ loaded: true, width: img.naturalWidth });
     img.onerror = () => done({ loaded: false });
     img.src = url;`,
    url,
  );
}

const assetUrl = (path) => `asset://localhost/${encodeURIComponent(path)}`;

describe("smoke", () => {
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.close();
  });

  journey("the window shows the interface", current, async () => {
    assert.equal(await app.driver.getTitle(), "Velmora");
    // Without a stored token the sign-in guard leads to the sign-in screen.
    assert.equal(await interfaceShown(), "/login");
    // Configuration reached the page before its scripts ran.
    const config = await app.driver.executeScript("return window.__VELMORA_CONFIG__");
    assert.equal(config.siteBaseUrl, "https://velmora.example");
    if (app.cloud) assert.equal(config.apiBaseUrl, app.cloud.apiBaseUrl);
  });

  journey("a route reloads into the interface", current, async () => {
    const index = await served("/index.html");
    assert.match(index.type, /^text\/html/);
    assert.match(index.body, /<div id="root">/);
    for (const route of ["/patients/detail?id=p-1", "/claim/files", "/index"]) {
      assert.deepEqual(await served(route), index, route);
    }
    const script = index.body.match(/src="(\/assets\/[^"]+\.js)"/)[1];
    assert.match((await served(script)).type, /^text\/javascript/);

    await app.driver.get("velmora://localhost/patients/detail?id=p-1");
    await app.driver.navigate().refresh();
    assert.ok(["/patients/detail", "/login"].includes(await interfaceShown()));
  });

  journey("the bridge answers commands and reports their errors", current, async () => {
    await app.invoke("create_patient", { data: { name: "Lan Wei" } });
    await app.invoke("create_patient", { data: { name: "Ming Zhao" } });
    assert.deepEqual(await app.bridge("get_patient_count"), { ok: "2" });
    assert.deepEqual(await app.bridge("no_such_command"), { error: "unknown command: no_such_command" });
    const missing = await app.bridge("get_patient", {});
    assert.match(missing.error, /get_patient/);
    const malformed = await app.driver.executeAsyncScript(
      `const done = arguments[0];
       window.webkit.messageHandlers.ipc.postMessage("{not json").then((v) => done({ ok: v }), (e) => done({ error: e.message }));`,
    );
    assert.match(malformed.error, /malformed bridge message/);
  });

  journey("a token stored through the bridge is in the keyring and survives a restart", current, async () => {
    assert.deepEqual(await app.bridge("set_auth_token", { token: "e2e-token-1" }), { ok: "null" });
    const lookup = () =>
      run("secret-tool", ["lookup", "service", "com.velmora.desktop", "account", "tcm_token"], {
        timeout: 10000,
      }).then(
        (r) => r.stdout,
        () => "",
      );
    assert.equal(await lookup(), "e2e-token-1");
    await app.driver.executeScript("localStorage.setItem('tcm_locale', 'zh')");

    await app.restart();
    assert.deepEqual(await app.bridge("get_auth_token"), { ok: '"e2e-token-1"' });
    assert.equal(await app.driver.executeScript("return localStorage.getItem('tcm_locale')"), "zh");
    assert.equal(
      await app.driver.executeScript("return Object.keys(localStorage).some((k) => /token/.test(k))"),
      false,
    );
    assert.deepEqual(await app.bridge("clear_auth_token"), { ok: "null" });
    assert.equal(await lookup(), "");
  });

  journey("a card photo saved through the bridge is shown and nothing outside cards is", current, async () => {
    const photo = noisePng(1300, 1280); // about 5 MB
    const { id } = JSON.parse((await app.bridge("create_patient", { data: { name: "Card Holder" } })).ok);
    const saved = await app.driver.executeAsyncScript(
      `const [patientId, base64, done] = arguments;
       const fileBytes = Array.from(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
       const message = JSON.stringify({ cmd: "save_insurance_card", args: { patientId, side: "front", fileBytes, extension: "png" } });
       window.webkit.messageHandlers.ipc.postMessage(message).then((v) => done({ ok: v }), (e) => done({ error: e.message }));`,
      id,
      photo.toString("base64"),
    );
    assert.ok(saved.ok, saved.error);
    const filename = JSON.parse(saved.ok);
    await app.bridge("update_patient", { id, data: { insurance_card_front: filename } });
    const path = JSON.parse((await app.bridge("get_insurance_card_path", { patientId: id, side: "front" })).ok);
    assert.equal(path, join(app.dataDir, "cards", filename));

    assert.deepEqual(await showPicture(assetUrl(path)), { loaded: true, width: 1300 });

    const outside = join(app.dataDir, "outside.png");
    await writeFile(outside, noisePng(4, 4));
    for (const refused of [
      outside,
      join(app.dataDir, "cards", "..", "outside.png"),
      join(app.dataDir, "tcm_patients.db"),
      "/etc/passwd",
    ]) {
      assert.deepEqual(await showPicture(assetUrl(refused)), { loaded: false }, refused);
    }
  });

  journey("bytes posted to the host's own scheme are stored exactly; other senders and oversize bodies are refused", current, async () => {
    const photo = noisePng(1300, 1280); // about 5 MB
    const sha = (bytes) => createHash("sha256").update(bytes).digest("hex");
    const outcome = await app.driver.executeAsyncScript(
      `const [base64, done] = arguments;
       const post = async (name, args, body, init = { method: "POST" }) => {
         try {
           const r = await fetch("velmora://localhost/ipc/" + name + "?" + encodeURIComponent(JSON.stringify(args)), { ...init, body });
           return { status: r.status, text: await r.text() };
         } catch (e) { return { error: String(e) }; }
       };
       // A sandboxed frame of our page has an origin of its own ("null"). The page's content
       // policy refuses any frame before it loads; the bridge's check of the origin is behind it.
       const fromFrame = () => new Promise((answered) => {
         document.addEventListener("securitypolicyviolation", (event) => answered({ refused: event.violatedDirective }), { once: true });
         const script = "fetch('velmora://localhost/ipc/save_patient_file_bytes?' + encodeURIComponent(JSON.stringify({ patientId: 'bytes-1', filename: 'framed.pdf' })), { method: 'POST', body: new Uint8Array([1, 2, 3]).buffer })" +
           ".then((r) => parent.postMessage({ status: r.status }, '*'), (e) => parent.postMessage({ error: String(e) }, '*'));";
         const frame = Object.assign(document.createElement("iframe"), {
           src: URL.createObjectURL(new Blob(["<script>" + script + "<\/script>"], { type: "text/html" })),
         });
         frame.sandbox = "allow-scripts";
         window.addEventListener("message", (event) => { frame.remove(); answered(event.data); }, { once: true });
         document.body.append(frame);
       });
       (async () => {
         const photo = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
         const document = new Uint8Array(70000).map((_, i) => (i * 7) & 255);
         done({
           card: await post("save_insurance_card", { patientId: "bytes-1", side: "front", extension: "png" }, photo.buffer),
           pdf: await post("save_patient_file_bytes", { patientId: "bytes-1", filename: "报告 1.pdf" }, document),
           largest: await post("save_insurance_card", { patientId: "bytes-1", side: "back", extension: "jpg" }, new ArrayBuffer(20 * 1024 * 1024)),
           oversize: await post("save_patient_file_bytes", { patientId: "bytes-1", filename: "big.pdf" }, new ArrayBuffer(32 * 1024 * 1024 + 1)),
           badName: await post("save_patient_file_bytes", { patientId: "bytes-1", filename: "../x.pdf" }, document),
           doubled: await post("save_patient_file_bytes", { patientId: "bytes-1", filename: "d.pdf", fileBytes: [1] }, document),
           get: await post("save_patient_file_bytes", { patientId: "bytes-1", filename: "g.pdf" }, undefined, { method: "GET" }),
           framed: await fromFrame(),
         });
       })();`,
      photo.toString("base64"),
    );
    const cards = join(app.dataDir, "cards");
    const claims = join(app.dataDir, "claims", "bytes-1");
    assert.deepEqual(outcome.card, { status: 200, text: '"bytes-1_front.png"' });
    assert.equal(sha(await readFile(join(cards, "bytes-1_front.png"))), sha(photo));
    assert.deepEqual(outcome.pdf, { status: 200, text: JSON.stringify(join(claims, "报告 1.pdf")) });
    const document = Buffer.from(new Uint8Array(70000).map((_, i) => (i * 7) & 255));
    assert.equal(sha(await readFile(join(claims, "报告 1.pdf"))), sha(document));
    // The 20 MB a card picture may have is taken; a body over the limit is not.
    assert.equal(outcome.largest.status, 200);
    assert.equal((await readFile(join(cards, "bytes-1_back.jpg"))).length, 20 * 1024 * 1024);
    assert.equal(outcome.oversize.status, 413);
    assert.match(outcome.oversize.text, /larger than 32 MB/);
    // A failed command answers with the error string the bridge gives for the same call.
    const overBridge = await app.bridge("save_patient_file_bytes", { patientId: "bytes-1", filename: "../x.pdf", fileBytes: [1] });
    assert.deepEqual(outcome.badName, { status: 500, text: overBridge.error });
    assert.equal(outcome.doubled.status, 500);
    assert.match(outcome.doubled.text, /'fileBytes' is given both/);
    assert.equal(outcome.get.status, 405);
    assert.deepEqual(outcome.framed, { refused: "frame-src" });
    for (const name of ["big.pdf", "d.pdf", "g.pdf", "framed.pdf"]) assert.equal(existsSync(join(claims, name)), false, name);
  });

  journey("bytes sent in chunks are stored exactly once the last has come; broken uploads write nothing", current, async () => {
    const photo = noisePng(1300, 1280); // about 5 MB: five chunks and a bit
    const sha = (bytes) => createHash("sha256").update(bytes).digest("hex");
    const outcome = await app.driver.executeAsyncScript(
      `const [base64, done] = arguments;
       const MB = 1024 * 1024;
       const address = (name, args) => "velmora://localhost/ipc/" + name + "?" + encodeURIComponent(JSON.stringify(args));
       const chunk = async (url, upload, bytes, first, end, total = bytes.length, body = bytes.subarray(first, end)) => {
         const r = await fetch(url, { method: "POST", body, headers: { "Velmora-Upload": upload, "Content-Range": "bytes " + first + "-" + (end - 1) + "/" + total } });
         return { status: r.status, text: await r.text() };
       };
       (async () => {
         const photo = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
         const card = address("save_insurance_card", { patientId: "chunks-1", side: "front", extension: "png" });
         const whole = [];
         for (let first = 0; first < photo.length; first += MB) whole.push(await chunk(card, "whole", photo, first, Math.min(first + MB, photo.length)));
         const pdf = new Uint8Array(3 * MB).map((_, i) => (i * 13) & 255);
         const file = (filename) => address("save_patient_file_bytes", { patientId: "chunks-1", filename });
         done({
           whole,
           // The second chunk skips a megabyte; what follows belongs to no upload.
           outOfOrder: [
             await chunk(file("skipped.pdf"), "skip", pdf, 0, MB),
             await chunk(file("skipped.pdf"), "skip", pdf, 2 * MB, 3 * MB),
             await chunk(file("skipped.pdf"), "skip", pdf, MB, 2 * MB),
           ],
           otherCall: [
             await chunk(file("first.pdf"), "swap", pdf, 0, MB),
             await chunk(file("second.pdf"), "swap", pdf, MB, 2 * MB),
           ],
           oversize: await chunk(file("big.pdf"), "big", pdf, 0, MB, 32 * MB + 1),
           shortBody: await chunk(file("short.pdf"), "short", pdf, 0, MB, 3 * MB, pdf.subarray(0, MB - 1)),
           noRange: await fetch(file("bare.pdf"), { method: "POST", body: pdf.subarray(0, 10), headers: { "Velmora-Upload": "bare" } }).then((r) => r.status),
           abandoned: await chunk(file("abandoned.pdf"), "left", pdf, 0, MB),
         });
       })().catch((e) => done({ error: String(e) }));`,
      photo.toString("base64"),
    );
    assert.equal(outcome.error, undefined);
    assert.equal(outcome.whole.length, Math.ceil(photo.length / (1024 * 1024)));
    assert.deepEqual(outcome.whole.slice(0, -1).map((r) => r.status), Array(outcome.whole.length - 1).fill(202));
    assert.deepEqual(outcome.whole.at(-1), { status: 200, text: '"chunks-1_front.png"' });
    assert.equal(sha(await readFile(join(app.dataDir, "cards", "chunks-1_front.png"))), sha(photo));

    assert.deepEqual(outcome.outOfOrder.map((r) => r.status), [202, 409, 409]);
    assert.match(outcome.outOfOrder[1].text, /expected bytes from 1048576, not from 2097152/);
    assert.match(outcome.outOfOrder[2].text, /no upload skip is under way/);
    assert.deepEqual(outcome.otherCall.map((r) => r.status), [202, 409]);
    assert.deepEqual(outcome.oversize, { status: 413, text: "the request body is larger than 32 MB" });
    assert.equal(outcome.shortBody.status, 400);
    assert.equal(outcome.noRange, 400);
    assert.equal(outcome.abandoned.status, 202);
    const claims = join(app.dataDir, "claims", "chunks-1");
    for (const name of ["skipped.pdf", "first.pdf", "second.pdf", "big.pdf", "short.pdf", "bare.pdf", "abandoned.pdf"]) {
      assert.equal(existsSync(join(claims, name)), false, name);
    }
  });

  journey("only the top frame reaches the bridge: frames within the page are refused", current, async () => {
    const before = await app.invoke("get_patient_count");
    // Each frame asks for a patient to be written and tells the page what the bridge said.
    const outcome = await app.driver.executeAsyncScript(
      `const done = arguments[0];
       // The page's content policy refuses any frame before it loads; the bridge's own check
       // of the sender is behind it.
       const fromFrame = (sandboxed) => new Promise((answered) => {
         document.addEventListener("securitypolicyviolation", (event) => answered({ refused: event.violatedDirective }), { once: true });
         const script = "window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd: 'create_patient', args: { data: { name: 'Framed' } } }))" +
           ".then((v) => parent.postMessage({ ok: v }, '*'), (e) => parent.postMessage({ error: e.message }, '*'));";
         const frame = Object.assign(document.createElement("iframe"), {
           src: URL.createObjectURL(new Blob(["<script>" + script + "<\/script>"], { type: "text/html" })),
         });
         if (sandboxed) frame.sandbox = "allow-scripts";
         window.addEventListener("message", (event) => { frame.remove(); answered(event.data); }, { once: true });
         document.body.append(frame);
       });
       (async () => done({
         sandboxed: await fromFrame(true),
         sameOrigin: await fromFrame(false),
         notText: await window.webkit.messageHandlers.ipc.postMessage(42).then((v) => ({ ok: v }), (e) => ({ error: e.message })),
       }))();`,
    );
    assert.deepEqual(outcome, {
      sandboxed: { refused: "frame-src" },
      sameOrigin: { refused: "frame-src" },
      notText: { error: "bridge messages must be JSON text" },
    });
    assert.deepEqual(await app.invoke("get_patient_count"), before);
    // The top frame keeps its way in across a reload.
    await app.driver.navigate().refresh();
    await interfaceShown();
    assert.deepEqual(await app.bridge("get_patient_count"), { ok: String(before) });
  });

  journey("navigation away from the interface is refused; web addresses go to the browser", current, async () => {
    await app.driver.get("velmora://localhost/login");
    await interfaceShown();
    // A link and a button as the screens make them, clicked; then scripted navigations.
    await app.driver.executeScript(`
      const link = Object.assign(document.createElement("a"), { id: "e2e-site", href: "https://velmora.example/help", target: "_blank", textContent: "help" });
      const button = Object.assign(document.createElement("button"), { id: "e2e-pricing", textContent: "pricing" });
      button.onclick = () => window.open("https://velmora.example/pricing", "_blank");
      const local = Object.assign(document.createElement("a"), { id: "e2e-file", href: "file:///etc/passwd", textContent: "file" });
      document.body.append(link, button, local);`);
    for (const id of ["e2e-site", "e2e-pricing", "e2e-file"]) await app.driver.findElement(By.id(id)).click();
    for (const target of [
      "https://velmora.example/account",
      "file:///etc/passwd",
      "velmora://elsewhere/index.html",
      "data:text/html,<p>elsewhere</p>",
    ]) {
      await app.driver.executeScript("location.href = arguments[0]", target);
    }
    await app.driver.executeScript("window.open('file:///etc/passwd'); window.open('https://velmora.example/later')");

    // The page stays ours, in the one window, and still answers.
    assert.equal(await app.driver.getCurrentUrl(), "velmora://localhost/login");
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
    assert.deepEqual(await app.bridge("get_patient_count"), { ok: "3" });
    await waitUntil(async () => (await app.opened()).length >= 4);
    assert.deepEqual((await app.opened()).sort(), [
      "https://velmora.example/account",
      "https://velmora.example/help",
      "https://velmora.example/later",
      "https://velmora.example/pricing",
    ]);
  });

  journey("open_url hands web addresses to the browser and refuses other schemes", current, async () => {
    assert.deepEqual(await app.bridge("open_url", { url: "https://velmora.example/open-url" }), { ok: "null" });
    const refused = await app.bridge("open_url", { url: "file:///etc/passwd" });
    assert.match(refused.error, /only http and https/);
    await waitUntil(async () => (await app.opened()).includes("https://velmora.example/open-url"));
    assert.equal((await app.opened()).some((u) => u.startsWith("file:")), false);
  });

  journey("a reply of megabytes reaches the page exactly as the command line prints it", current, async () => {
    const before = Number((await app.bridge("get_patient_count")).ok);
    // Long notes in Chinese and every kind of character JSON must escape or carry as it is; a few
    // also hold the two characters that join a column of texts on its way to the page.
    const notes = "肝郁气滞，舌淡红苔薄白。\"quoted\" back\\slash\nnew line\ttab \u0001 \u2028 😀 </script> },{\"id\":[".repeat(60);
    await app.driver.executeAsyncScript(
      `const [notes, done] = arguments;
       const ipc = window.webkit.messageHandlers.ipc;
       (async () => {
         for (let n = 0; n < 1200; n += 100) {
           await Promise.all(Array.from({ length: 100 }, (_, i) => ipc.postMessage(JSON.stringify({
             cmd: "create_patient", args: { data: { name: "张伟 " + (n + i), last_name: "张", notes: i === 7 ? notes + "\u001e\u001f" : notes } } }))));
         }
         done();
       })();`,
      notes,
    );
    const env = { ...process.env, VELMORA_DATA_DIR: app.dataDir };
    const printed = async () =>
      (await run(appBinary, ["--invoke", "list_patients"], { env, maxBuffer: 1 << 28 })).stdout.trim();
    // Two long replies and a short one at once, each read as the interface reads them.
    const inPage = () =>
      app.driver.executeAsyncScript(
        `const done = arguments[0];
         const ipc = window.webkit.messageHandlers.ipc;
         const call = async (cmd) => {
           const reply = await ipc.postMessage(JSON.stringify({ cmd, args: {} }));
           return { kind: typeof reply, text: JSON.stringify(typeof reply === "string" ? JSON.parse(reply) : reply) };
         };
         Promise.all([call("list_patients"), call("get_patient_count"), call("list_patients")]).then(done, (e) => done({ error: String(e) }));`,
      );
    const expected = await printed();
    assert.ok(expected.length > 5e6, `${expected.length} bytes`);
    const [list, count, again] = await inPage();
    assert.equal(list.kind, "object");
    assert.ok(list.text === expected, "the long reply differs from what --invoke prints");
    assert.ok(again.text === expected, "the second long reply differs from what --invoke prints");
    assert.deepEqual(count, { kind: "string", text: String(before + 1200) });

    // A reply naming __proto__ goes as JSON text, where it stays a plain field.
    await app.bridge("create_patient", { data: { name: "__proto__", notes } });
    const withProto = await printed();
    const [proto] = await inPage();
    assert.equal(proto.kind, "string");
    assert.ok(proto.text === withProto, "the reply naming __proto__ differs from what --invoke prints");
  });

  journey(
    "the page reaches the stand-in cloud",
    current,
    async () => {
      const status = await app.driver.executeAsyncScript(
        `const [base, done] = arguments;
         fetch(base + "/auth/me").then((r) => done(r.status), (e) => done(String(e)));`,
        app.cloud.apiBaseUrl,
      );
      assert.equal(status, 401);
    },
    { skip: !cloudBuilt && "the stand-in cloud is not built" },
  );
});

async function waitUntil(check) {
  for (let i = 0; i < 50 && !(await check()); i++) await new Promise((ok) => setTimeout(ok, 100));
}
