// The built module in Chromium (Debian's, through playwright-core): served by the fake server
// at its own origin beside the API, so the engine's base URL "" resolves against the page.
// Real IndexedDB, streaming compilation with the right MIME type, the fallback and its warning
// with a wrong one, and a load that fails for good.
import assert from 'node:assert/strict';
import { copyFile, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startFakeServer } from '../../../../testing/fake-server/src/index.js';
import { ALICE, MODULE_DIR, signIn } from '../support.js';

const MODULE_FILES = ['shared-core.js', 'module-runtime.js', 'quelt-core.mjs', 'quelt-core.wasm'];
const CHANNELS = [
  { id: 'c-general', workspace_id: 'w-acme', name: 'general', kind: 'standard' },
  { id: 'd-alice-bob', workspace_id: '', name: 'Bob Brown', kind: 'dm' },
];

let site;
let server;
let browser;
let token;

before(async () => {
  site = await mkdtemp(join(tmpdir(), 'quelt-wasm-site-'));
  await writeFile(join(site, 'index.html'), '<!doctype html><title>shared core</title><link rel="icon" href="data:,">');
  for (const file of MODULE_FILES) await copyFile(join(MODULE_DIR, file), join(site, file));
  server = await startFakeServer({ port: 0, staticDir: site });
  token = await signIn(server, ALICE);
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'],
  });
});
after(async () => {
  await browser?.close();
  await server?.close();
  await rm(site, { recursive: true, force: true });
});

// A fresh profile's page at the server's origin that records console lines and how the module
// was compiled.
async function openPage({ wasmReply } = {}) {
  const context = await browser.newContext();
  await context.addInitScript(() => {
    window.__compiled = [];
    for (const name of ['instantiateStreaming', 'instantiate']) {
      const original = WebAssembly[name];
      WebAssembly[name] = (...args) => {
        window.__compiled.push(name);
        return original.apply(WebAssembly, args);
      };
    }
  });
  if (wasmReply) await context.route('**/quelt-core.wasm', wasmReply);
  const page = await context.newPage();
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push(`${message.type()}: ${message.text()}`));
  await page.goto(`${server.url}/`);
  return { context, page, consoleLines };
}

test('streaming compilation, the engine on the page origin and a real IndexedDB that outlives the page', async () => {
  const { context, page, consoleLines } = await openPage();
  const result = await page.evaluate(async ({ token, channels }) => {
    const core = await import('/shared-core.js');
    const engine = await core.createWasmEngine('', token, 'u-alice');
    await engine.hydrateChannels(JSON.stringify(channels));
    const report = await engine.sync();
    const hasher = await core.createHasher();
    hasher.update(new TextEncoder().encode('abc'));
    const db = await new Promise((resolve) => {
      const request = indexedDB.open('quelt:u-alice');
      request.onsuccess = () => resolve(request.result);
    });
    const seq = await new Promise((resolve) => {
      const request = db.transaction('kv').objectStore('kv').get('seq:c-general');
      request.onsuccess = () => resolve(request.result);
    });
    db.close();
    return { report, messages: JSON.parse(engine.state()).messages.length, seq, digest: hasher.finish(), compiled: window.__compiled };
  }, { token, channels: CHANNELS });
  assert.deepEqual(result, {
    report: '{"differenced":2,"snapshotted":0,"up_to_date":3}',
    messages: 4,
    seq: '3',
    digest: 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad',
    compiled: ['instantiateStreaming'],
  });
  const heads = server.requests().filter((entry) => entry.path === '/sync/heads');
  assert.equal(heads.length, 1, 'the relative base URL reached the page origin');
  assert.equal(heads[0].headers.authorization, `Bearer ${token}`);
  assert.deepEqual(consoleLines, []);

  await page.reload();
  const kept = await page.evaluate(async ({ token }) => {
    const core = await import('/shared-core.js');
    const engine = await core.createWasmEngine('', token, 'u-alice');
    await engine.hydrateChannels('[]');
    return JSON.parse(engine.state()).messages.map((m) => m.body);
  }, { token });
  assert.deepEqual(kept, ['Hello, team!', 'Hi Alice', 'Stand-up at ten', 'Got a minute?']);
  await context.close();
});

test('a module sent with the wrong MIME type is compiled from its bytes after a warning', async () => {
  const bytes = await readFile(join(MODULE_DIR, 'quelt-core.wasm'));
  const { context, page, consoleLines } = await openPage({
    wasmReply: (route) => route.fulfill({ status: 200, contentType: 'application/octet-stream', body: bytes }),
  });
  const result = await page.evaluate(async () => {
    const core = await import('/shared-core.js');
    const hasher = await core.createHasher();
    return { digest: hasher.finish(), compiled: window.__compiled };
  });
  assert.deepEqual(result, {
    digest: 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855',
    compiled: ['instantiateStreaming', 'instantiate'],
  });
  assert.equal(consoleLines.length, 1, consoleLines.join('\n'));
  assert.match(consoleLines[0], /^warning: `WebAssembly\.instantiateStreaming` failed because the server does not send the module with the MIME type `application\/wasm`\. Falling back to `WebAssembly\.instantiate`, which is slower\. Original error:\n/);
  await context.close();
});

test('a load that fails leaves its rejection in place for every later request', async () => {
  const { context, page } = await openPage({ wasmReply: (route) => route.fulfill({ status: 404, contentType: 'text/html', body: 'gone' }) });
  const result = await page.evaluate(async () => {
    const core = await import('/shared-core.js');
    const outcome = (promise) => promise.then(() => 'loaded', (error) => String(error));
    const first = await outcome(core.loadSharedCore());
    return { first, same: core.loadSharedCore() === core.loadSharedCore(), hasher: await outcome(core.createHasher()), compiled: window.__compiled };
  });
  assert.notEqual(result.first, 'loaded');
  assert.equal(result.hasher, result.first);
  assert.equal(result.same, true);
  assert.deepEqual(result.compiled, ['instantiateStreaming'], 'a failed reply is no reason to fall back');
  await context.close();
});
