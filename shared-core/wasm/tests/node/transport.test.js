// The fetch transport's read marker on its own (the engine drops its failures): any reply
// below 400 succeeds without its body being read; 400 to 599 and a failed fetch are errors.
import 'fake-indexeddb/auto';
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { loadCoreProbe } from '../core-probe.js';
import { ALICE, serveModuleFilesToFetch, signIn, startServer } from '../support.js';

let probe;
let server;
let token;
before(async () => {
  serveModuleFilesToFetch();
  probe = await loadCoreProbe();
  server = await startServer();
  token = await signIn(server, ALICE);
});
after(() => server.close());

const outcome = (promise) => promise.then(() => 'ok', (text) => text);

test('the read marker: path, body, headers, and what its reply status means', async () => {
  const path = '/workspaces/w-acme/channels/c-general/read';
  const cases = [
    [null, 'ok'],
    [{ status: 200, body: 'not json at all' }, 'ok'],
    [{ status: 204 }, 'ok'],
    [{ status: 399 }, 'ok'],
    [{ status: 400 }, 'transport error: HTTP status 400'],
    [{ status: 404 }, 'transport error: HTTP status 404'],
    [{ status: 500 }, 'transport error: HTTP status 500'],
    [{ status: 599 }, 'transport error: HTTP status 599'],
  ];
  for (const [forced, expected] of cases) {
    if (forced) server.forceNext({ path, ...forced });
    server.clearRequests();
    assert.equal(await outcome(probe.sendReadMarker(server.url, token, 'w-acme', 'c-general', -7)), expected, JSON.stringify(forced));
    const [request] = server.requests();
    assert.equal(`${request.method} ${request.path}`, `POST ${path}`);
    assert.equal(request.body, '{"last_read_seq":-7}');
    assert.equal(request.headers['content-type'], 'application/json');
    assert.equal(request.headers.authorization, `Bearer ${token}`);
  }
  assert.equal(await outcome(probe.sendReadMarker('http://127.0.0.1:9', token, '', 'd1', 1)), 'transport error: TypeError: fetch failed');
  assert.match(await outcome(probe.sendReadMarker('not a url', token, '', 'd1', 1)), /^transport error: TypeError: /);
});
