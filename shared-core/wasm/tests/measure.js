// Figures of the browser build, printed as one line each (not a test):
//   node measure.js   the module's Brotli size, and the time of one sync that brings 10,000
//                     messages (100 channels of 100) into an empty store: under Node with
//                     fake-indexeddb, and in Chromium with its real IndexedDB.
import 'fake-indexeddb/auto';
import { copyFile, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { chromium } from 'playwright-core';
import { startFakeServer } from '../../../testing/fake-server/src/index.js';
import { ALICE, MODULE_DIR, importFromModuleDir, serveModuleFilesToFetch, signIn } from './support.js';

const CHANNELS = 100;
const PER_CHANNEL = 100; // at most the gap that a sync still fetches as one page

const channels = Array.from({ length: CHANNELS }, (_, i) => ({
  id: `c-load-${i}`, workspace_id: 'w-acme', name: `load ${i}`, kind: 'standard',
}));

async function seededServer(staticDir = null) {
  const server = await startFakeServer({ port: 0, staticDir });
  server.seed({
    channels: channels.map(({ id, workspace_id, name }) => ({ id, workspace_id, name })),
    messages: channels.flatMap(({ id }) =>
      Array.from({ length: PER_CHANNEL }, (_, n) => ({ channel_id: id, author_id: 'u-bob', body: `message ${n + 1} of ${id}` }))
    ),
  });
  return server;
}

function brotliSize(bytes) {
  return brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
}

const wasm = await readFile(join(MODULE_DIR, 'quelt-core.wasm'));
const scripts = Buffer.concat(await Promise.all(['quelt-core.mjs', 'shared-core.js', 'module-runtime.js'].map((f) => readFile(join(MODULE_DIR, f)))));
console.log(`module: quelt-core.wasm ${wasm.length} B, Brotli ${brotliSize(wasm)} B; its scripts ${scripts.length} B, Brotli ${brotliSize(scripts)} B`);

{
  serveModuleFilesToFetch();
  const core = await importFromModuleDir('shared-core.js');
  const server = await seededServer();
  const token = await signIn(server, ALICE);
  const engine = await core.createWasmEngine(server.url, token, 'measure');
  await engine.hydrateChannels(JSON.stringify(channels));
  const started = performance.now();
  const report = await engine.sync();
  const took = performance.now() - started;
  const stored = JSON.parse(engine.state()).messages.length;
  console.log(`sync of ${stored} messages, Node + fake-indexeddb: ${took.toFixed(0)} ms (${report})`);
  await server.close();
}

{
  const site = await mkdtemp(join(tmpdir(), 'quelt-wasm-measure-'));
  await writeFile(join(site, 'index.html'), '<!doctype html><title>measure</title><link rel="icon" href="data:,">');
  for (const file of ['shared-core.js', 'module-runtime.js', 'quelt-core.mjs', 'quelt-core.wasm']) await copyFile(join(MODULE_DIR, file), join(site, file));
  const server = await seededServer(site);
  const token = await signIn(server, ALICE);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  const page = await browser.newPage();
  await page.goto(`${server.url}/`);
  const result = await page.evaluate(async ({ token, channels }) => {
    const core = await import('/shared-core.js');
    const engine = await core.createWasmEngine('', token, 'measure');
    await engine.hydrateChannels(JSON.stringify(channels));
    const started = performance.now();
    const report = await engine.sync();
    return { took: performance.now() - started, report, stored: JSON.parse(engine.state()).messages.length };
  }, { token, channels });
  console.log(`sync of ${result.stored} messages, Chromium + IndexedDB: ${result.took.toFixed(0)} ms (${result.report})`);
  await browser.close();
  await server.close();
  await rm(site, { recursive: true, force: true });
}
