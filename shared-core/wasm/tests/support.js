// What the suites share: the built module (the folder QUELT_WASM_DIR names, else the wasm
// preset's build tree), the fake messenger server and signing in to it.
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startFakeServer } from '../../../testing/fake-server/src/index.js';

export const MODULE_DIR = resolve(
  process.env.QUELT_WASM_DIR ?? fileURLToPath(new URL('../../../build/wasm/shared-core/wasm', import.meta.url))
);

export const ALICE = { id: 'u-alice', email: 'alice@example.test', password: 'alice-password' };
export const BOB = { id: 'u-bob', email: 'bob@example.test', password: 'bob-password' };

/** Node's fetch cannot read files: the module's own file is answered from disk as a server would. */
export function serveModuleFilesToFetch() {
  const networkFetch = globalThis.fetch;
  globalThis.fetch = async (input, init) => {
    const url = input instanceof Request ? input.url : String(input);
    if (!url.startsWith('file:')) return networkFetch(input, init);
    return new Response(await readFile(fileURLToPath(url)), { headers: { 'content-type': 'application/wasm' } });
  };
}

export async function importFromModuleDir(file) {
  const path = join(MODULE_DIR, file);
  if (!existsSync(path)) throw new Error(`${path} is missing: build the browser build first (cmake --build --preset wasm)`);
  return import(pathToFileURL(path).href);
}

export const startServer = () => startFakeServer({ port: 0 });

export async function signIn(server, who) {
  const response = await fetch(`${server.url}/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: who.email, password: who.password, device: { platform: 'web' } }),
  });
  if (response.status !== 200) throw new Error(`sign-in failed: ${response.status} ${await response.text()}`);
  return (await response.json()).token;
}

/** The engine requests the server logged (sign-in and control calls left out), as "METHOD path". */
export function engineRequests(server) {
  return server
    .requests()
    .filter((entry) => !entry.path.startsWith('/auth/') && !entry.path.startsWith('/__test/'))
    .map((entry) => `${entry.method} ${entry.path}`);
}
