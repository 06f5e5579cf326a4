// Starts the real stand-in cloud service (build/cloud/velmora-cloud) on a free loopback port
// for tests that want real answers from the seed data, and signs a fresh account in.

// Plain JavaScript: the interface's type check knows browser globals only, not Node's; the
// types are in stand-in-cloud.d.mts.

import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const standInBinary = resolve(dirname(fileURLToPath(import.meta.url)), "../../build/cloud/velmora-cloud");
export const standInBuilt = existsSync(standInBinary);

async function post(url, body, expected) {
  const response = await fetch(url, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  if (response.status !== expected) throw new Error(`${url} answered ${response.status}`);
  return response.json();
}

export async function startStandInCloud() {
  const dir = mkdtempSync(join(tmpdir(), "velmora-ui-cloud-"));
  const child = spawn(standInBinary, ["--port", "0", "--data-dir", dir], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const stop = () => {
    child.kill();
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    const apiBaseUrl = await new Promise((ok, fail) => {
      let seen = "";
      child.stdout.on("data", (chunk) => {
        seen += chunk;
        const found = /listening on (http:\/\/127\.0\.0\.1:\d+\/api)/.exec(seen);
        if (found) ok(found[1]);
      });
      child.on("exit", (code) => fail(new Error(`velmora-cloud exited with ${code}`)));
    });
    const account = { email: `ui-${process.pid}-${Date.now()}@example.com`, password: "jade-pulse-42", name: "Lan Wei" };
    await post(`${apiBaseUrl}/auth/register`, account, 201);
    const { access_token } = await post(`${apiBaseUrl}/auth/login`, account, 200);
    return { apiBaseUrl, token: access_token, stop };
  } catch (error) {
    stop();
    throw error;
  }
}
