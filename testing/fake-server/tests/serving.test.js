import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { ALICE, call, openSocket, withServer } from './helpers.js';

const BIN = join(dirname(fileURLToPath(import.meta.url)), '..', 'bin', 'fake-server.js');

function httpsJson(url, ca, { method = 'GET', body, headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = https.request(url, { method, ca, headers: { 'content-type': 'application/json', ...headers } }, (res) => {
      let text = '';
      res.on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode, json: JSON.parse(text) }));
    });
    req.on('error', reject);
    req.end(body ? JSON.stringify(body) : undefined);
  });
}

describe('TLS mode', () => {
  let srv;
  before(async () => {
    srv = await withServer({ tls: true });
  });
  after(() => srv.close());

  test('https and wss verify against the CA it reports', async () => {
    assert.match(srv.url, /^https:\/\/127\.0\.0\.1:\d+$/);
    assert.match(srv.wsUrl, /^wss:\/\/127\.0\.0\.1:\d+\/ws$/);
    const ca = readFileSync(srv.caFile);
    assert.match(ca.toString(), /BEGIN CERTIFICATE/);
    const login = await httpsJson(`${srv.url}/auth/login`, ca, { method: 'POST', body: { email: ALICE.email, password: ALICE.password } });
    assert.equal(login.status, 200);
    await assert.rejects(httpsJson(`${srv.url}/users/me`, undefined), /self[- ]signed|unable to verify|certificate/i);
    const sock = await openSocket(srv, login.json.token, { ca });
    assert.equal((await sock.next('presence')).user_id, 'u-alice');
    sock.close();
    await httpsJson(`https://localhost:${srv.port}/users/me`, ca, { headers: { authorization: `Bearer ${login.json.token}` } });
  });

  test('the CA file goes when the server closes', async () => {
    const other = await withServer({ tls: true });
    assert.ok(existsSync(other.caFile));
    await other.close();
    assert.equal(existsSync(other.caFile), false);
  });
});

describe('serving a built front end', () => {
  let srv;
  let dir;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'fake-site-'));
    mkdirSync(join(dir, '_app'));
    writeFileSync(join(dir, 'index.html'), '<!doctype html><title>app</title>');
    writeFileSync(join(dir, '_app', 'start.js'), 'export {};');
    writeFileSync(join(dir, 'version.json'), '{"version":"0.2.0"}');
    writeFileSync(join(dir, '..', 'fake-site-secret.txt'), 'secret');
    srv = await withServer({ staticDir: dir });
  });
  after(async () => {
    await srv.close();
    rmSync(dir, { recursive: true, force: true });
    rmSync(join(dir, '..', 'fake-site-secret.txt'), { force: true });
  });

  test('files, the single-page fallback, version.json and the API share one origin', async () => {
    const page = { accept: 'text/html,*/*' };
    const cases = [
      ['/', page, 200, 'text/html; charset=utf-8', '<!doctype html><title>app</title>'],
      ['/some/client/route?channel=c-general', page, 200, 'text/html; charset=utf-8', '<!doctype html><title>app</title>'],
      ['/messenger', {}, 404, null, null],
      ['/_app/start.js', {}, 200, 'text/javascript; charset=utf-8', 'export {};'],
      ['/version.json', {}, 200, 'application/json; charset=utf-8', '{"version":"0.2.0"}'],
      ['/_app/missing.js', {}, 404, null, null],
      ['/..%2Ffake-site-secret.txt', {}, 404, null, null],
      ['/%2e%2e/fake-site-secret.txt', {}, 404, null, null],
    ];
    for (const [path, headers, status, type, body] of cases) {
      const res = await fetch(srv.url + path, { headers });
      const text = await res.text();
      assert.equal(res.status, status, path);
      if (type) assert.equal(res.headers.get('content-type'), type, path);
      if (body) assert.equal(text, body, path);
      assert.doesNotMatch(text, /secret/, path);
    }
    assert.equal((await fetch(`${srv.url}/version.json`)).headers.get('cache-control'), 'no-store');
    assert.equal((await call(srv, 'GET', '/users/me')).status, 401);
    assert.equal((await call(srv, 'PUT', '/__test/version', { body: { version: '0.3.0' } })).status, 204);
    assert.deepEqual(await (await fetch(`${srv.url}/version.json`)).json(), { version: '0.3.0' });
    srv.setVersion(null);
    assert.deepEqual(await (await fetch(`${srv.url}/version.json`)).json(), { version: '0.2.0' });
  });

  test('the release manifest is there once the control API puts one in place, and goes with a reset', async () => {
    const latest = () => fetch(`${srv.url}/releases/latest.json`);
    assert.equal((await latest()).status, 404);
    const release = { version: '9.0.0', platforms: { 'linux-x86_64': { url: `${srv.url}/r.bin`, signature: 'c2ln' } } };
    assert.equal((await call(srv, 'PUT', '/__test/release', { body: { release } })).status, 204);
    const served = await latest();
    assert.equal(served.status, 200);
    assert.equal(served.headers.get('cache-control'), 'no-store');
    assert.deepEqual(await served.json(), release);
    for (const bad of [{ version: 9 }, { version: '9.0.0' }, { version: '9.0.0', platforms: [] }, 'text']) {
      assert.equal((await call(srv, 'PUT', '/__test/release', { body: { release: bad } })).status, 400, JSON.stringify(bad));
    }
    assert.deepEqual(await (await latest()).json(), release);
    srv.reset();
    assert.equal((await latest()).status, 404);
  });
});

describe('command line', () => {
  function start(args) {
    const child = spawn(process.execPath, [BIN, '--exit-with-stdin', ...args], { stdio: ['pipe', 'pipe', 'pipe'] });
    const firstLine = new Promise((resolve, reject) => {
      createInterface({ input: child.stdout }).once('line', resolve);
      child.once('exit', (code) => reject(new Error(`exited with ${code}`)));
    });
    return { child, firstLine };
  }
  const exited = (child) => new Promise((resolve) => child.once('exit', (code, signal) => resolve(code ?? signal)));

  test('prints one JSON line with the URLs, serves, and stops on SIGTERM', async () => {
    const { child, firstLine } = start(['--port', '0', '--token-lifetime', '60']);
    const info = JSON.parse(await firstLine);
    assert.deepEqual(Object.keys(info), ['url', 'wsUrl', 'caFile']);
    assert.equal(info.caFile, null);
    assert.equal(info.wsUrl, `${info.url.replace('http', 'ws')}/ws`);
    const res = await fetch(`${info.url}/auth/login`, {
      method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email: ALICE.email, password: ALICE.password }),
    });
    assert.equal((await res.json()).expires_in, 60);
    const done = exited(child);
    child.kill('SIGTERM');
    assert.equal(await done, 0);
  });

  test('--demo starts with the demo data; SIGINT stops it', async () => {
    const { child, firstLine } = start(['--demo']);
    const info = JSON.parse(await firstLine);
    const res = await fetch(`${info.url}/auth/login`, {
      method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email: 'vera@example.test', password: 'vera-password' }),
    });
    assert.equal(res.status, 200);
    const done = exited(child);
    child.kill('SIGINT');
    assert.equal(await done, 0);
  });

  test('bad arguments end with exit code 2', async () => {
    for (const args of [['--port', 'x'], ['--token-lifetime', '0'], ['--bogus'], ['--static', '/nonexistent-folder']]) {
      const child = spawn(process.execPath, [BIN, ...args], { stdio: 'ignore' });
      assert.equal(await exited(child), 2, args.join(' '));
    }
  });
});
