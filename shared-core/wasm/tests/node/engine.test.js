// WasmEngine of the built module end to end: fake-indexeddb for the store, the fake server for
// the transport. Each test has its own user database, so engines of earlier tests are not seen.
import 'fake-indexeddb/auto';
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { ALICE, BOB, engineRequests, importFromModuleDir, serveModuleFilesToFetch, signIn, startServer } from '../support.js';

let core;
let server;
let token;
let users = 0;

before(async () => {
  serveModuleFilesToFetch();
  core = await importFromModuleDir('shared-core.js');
  server = await startServer();
});
after(() => server.close());
beforeEach(async () => {
  server.reset();
  token = await signIn(server, ALICE);
  server.clearRequests();
});

const EMPTY_STATE = '{"channels":[],"messages":[],"online_users":[],"unread":{},"mentions":{}}';
const CHANNELS = [
  { id: 'c-general', workspace_id: 'w-acme', name: 'general', kind: 'standard' },
  { id: 'd-alice-bob', workspace_id: '', name: 'Bob Brown', kind: 'dm' },
];

// Alice's engine on a database of its own ("quelt:" + a fresh id), with the server's channels.
async function connected({ clientId = 'tab-1', user = `alice-${++users}`, base = server.url } = {}) {
  const engine = await core.WasmEngine.create(base, token, user, clientId);
  await engine.hydrateChannels(JSON.stringify(CHANNELS));
  return engine;
}

const stateOf = (engine) => JSON.parse(engine.state());
const lastRequest = () => server.requests().at(-1);
const rejection = async (promise) => {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  assert.fail('the call resolved');
};

describe('WasmEngine', () => {
  test('create opens the store without a request, and state is the empty snapshot until a step hydrates', async () => {
    const engine = await core.createWasmEngine(server.url, token, `alice-${++users}`);
    assert.equal(engine.state(), EMPTY_STATE);
    assert.deepEqual(engineRequests(server), []);
    await engine.hydrateChannels(JSON.stringify(CHANNELS));
    assert.deepEqual(stateOf(engine).channels, CHANNELS);
  });

  test('sync catches the channels up through the server routes and reports in the fixed form', async () => {
    const engine = await connected();
    // c-random, c-private and c-news hold no messages: current already.
    assert.equal(await engine.sync(), '{"differenced":2,"snapshotted":0,"up_to_date":3}');
    assert.deepEqual(engineRequests(server), [
      'GET /sync/heads',
      'GET /workspaces/w-acme/channels/c-general/messages?after_seq=0&limit=500',
      'GET /dms/d-alice-bob/messages?after_seq=0&limit=500',
    ]);
    for (const entry of server.requests()) assert.equal(entry.headers.authorization, `Bearer ${token}`);
    const state = stateOf(engine);
    assert.deepEqual(state.messages.map((m) => [m.channel_id, m.seq, m.status]), [
      ['c-general', 1, 'sent'], ['c-general', 2, 'sent'], ['c-general', 3, 'sent'], ['d-alice-bob', 1, 'sent'],
    ]);
    assert.deepEqual(state.unread, { 'd-alice-bob': 1 });
    assert.equal(await engine.sync(), '{"differenced":0,"snapshotted":0,"up_to_date":5}');
  });

  test('enqueued messages get the client id and a count, and flush posts the six keys in order', async () => {
    const engine = await connected();
    await assert.rejects(engine.enqueueMessage('c-general', '{"body":'), (text) => typeof text === 'string' && /line 1 column/.test(text) && !text.includes('error: '));
    assert.equal(await engine.enqueueMessage('c-general', '{"body":"hi"}'), 'tab-1:1', 'bad JSON does not use up a number');
    assert.equal(await engine.enqueueMessage('d-alice-bob', '{"body":"psst","reply_to":null}'), 'tab-1:2');
    assert.deepEqual(stateOf(engine).messages.map((m) => [m.client_msg_id, m.status]), [['tab-1:1', 'sending'], ['tab-1:2', 'sending']]);
    assert.deepEqual(engineRequests(server), []);
    await engine.flush();
    const posts = server.requests().filter((entry) => entry.method === 'POST');
    assert.deepEqual(posts.map((entry) => [entry.path, entry.headers['content-type'], entry.body]), [
      ['/workspaces/w-acme/channels/c-general/messages', 'application/json',
        '{"attachment_ids":[],"body":"hi","client_msg_id":"tab-1:1","forward_of_message_id":null,"reply_to_message_id":null,"sticker_id":null}'],
      ['/dms/d-alice-bob/messages', 'application/json',
        '{"attachment_ids":[],"body":"psst","client_msg_id":"tab-1:2","forward_of_message_id":null,"reply_to_message_id":null,"sticker_id":null}'],
    ]);
    assert.deepEqual(stateOf(engine).messages.map((m) => [m.client_msg_id, m.seq, m.status]), [['tab-1:1', 4, 'sent'], ['tab-1:2', 2, 'sent']]);
  });

  test('a run of frames is applied in order and published once; texts that are no frame are passed over', async () => {
    const engine = await connected();
    const frame = (seq, extra = {}) =>
      JSON.stringify({ type: 'message', id: `m-${seq}`, channel_id: 'c-general', author_id: 'u-bob', client_msg_id: `k-${seq}`,
        seq, body: `live ${seq}`, created_at: '2026-01-05T10:00:00Z', ...extra });
    const edit = JSON.stringify({ type: 'message_edited', message_id: 'm-41', channel_id: 'c-general', seq: 43, body: 'edited',
      edited_at: '2026-01-05T10:01:00Z' });
    await engine.applyEvents([frame(41), '{oops', frame(42), edit, JSON.stringify({ type: 'typing', channel_id: 'c-general', user_id: 'u-bob' })]);
    assert.deepEqual(stateOf(engine).messages.map((m) => [m.client_msg_id, m.seq, m.body]),
      [['k-42', 42, 'live 42'], ['k-41', 43, 'edited']]);
    await assert.rejects(engine.applyEvents('not a list'), (text) => typeof text === 'string');
    assert.deepEqual(engineRequests(server), []);
  });

  // A refused marker, or a channel the store does not hold, is no failure of the step (the
  // engine's rule); the transport's own failures are in transport.test.js.
  test('markRead sends the truncated seq, also below the stored marker, and re-hydrates', async () => {
    const engine = await connected();
    await engine.markRead('c-general', 2.9);
    await engine.markRead('c-general', 1);
    const reads = server.requests().filter((entry) => entry.path.endsWith('/read'));
    assert.deepEqual(reads.map((entry) => [entry.path, entry.body]), [
      ['/workspaces/w-acme/channels/c-general/read', '{"last_read_seq":2}'],
      ['/workspaces/w-acme/channels/c-general/read', '{"last_read_seq":1}'],
    ]);
    assert.equal(stateOf(engine).channels.length, 2);
    server.forceNext({ path: '/workspaces/w-acme/channels/c-general/read', status: 500 });
    await engine.markRead('c-general', 9);
    assert.equal(lastRequest().path, '/workspaces/w-acme/channels/c-general/read');
    await engine.markRead('c-nowhere', 1);
    assert.equal(lastRequest().path, '/workspaces/w-acme/channels/c-general/read', 'nothing is sent for an unknown channel');
    assert.equal(await rejection(engine.loadOlder('c-nowhere', 1, 1)), 'transport error: unknown workspace for channel c-nowhere');
  });

  test('loadOlder converts its numbers (truncation toward zero, NaN as 0, the 64-bit bounds) and resolves with the count', async () => {
    const engine = await connected();
    assert.equal(await engine.loadOlder('c-general', 3.9, 50), 2);
    assert.equal(lastRequest().path, '/workspaces/w-acme/channels/c-general/messages?before_seq=3&limit=50');
    const cases = [
      [[Infinity, 2.5], 'before_seq=9223372036854775807&limit=2'],
      [[-1.9, 10], 'before_seq=-1&limit=10'],
      [[NaN, NaN], 'before_seq=0&limit=0'],
      [[-Infinity, 1e300], 'before_seq=-9223372036854775808&limit=9223372036854775807'],
      [[-(2 ** 63), 2 ** 63], 'before_seq=-9223372036854775808&limit=9223372036854775807'],
    ];
    for (const [args, query] of cases) {
      await engine.loadOlder('c-general', ...args).catch(() => {});
      assert.equal(lastRequest().path, `/workspaces/w-acme/channels/c-general/messages?${query}`);
    }
  });

  test('a reply status of 400 to 599 is a transport error; a body that is not the expected JSON is the reader message', async () => {
    const engine = await connected();
    server.forceNext({ path: '/sync/heads', status: 500, body: '<html>down</html>' });
    assert.equal(await rejection(engine.sync()), 'transport error: HTTP status 500');
    server.forceNext({ path: '/workspaces/w-acme/channels/c-general/messages', status: 404, body: [] });
    assert.equal(await rejection(engine.loadOlder('c-general', 9, 5)), 'transport error: HTTP status 404');
    server.forceNext({ path: '/sync/heads', status: 200, body: { heads: [] } });
    assert.match(await rejection(engine.sync()), /^transport error: .+ at line 1 column \d+$/);
    // A failed send marks the message "failed" and the flush goes on.
    await engine.enqueueMessage('c-general', '{"body":"refused"}');
    server.forceNext({ path: '/workspaces/w-acme/channels/c-general/messages', method: 'POST', status: 503 });
    await engine.flush();
    assert.deepEqual(stateOf(engine).messages.map((m) => m.status), ['failed']);
  });

  test('a failed fetch rejects with the error as it renders itself, and the base URL is taken verbatim', async () => {
    const unreachable = await connected({ base: 'http://127.0.0.1:9' });
    assert.equal(await rejection(unreachable.sync()), 'transport error: TypeError: fetch failed');
    const slashed = await connected({ base: `${server.url}/` });
    await rejection(slashed.sync());
    assert.equal(lastRequest().path, '//sync/heads');
  });

  test('ids are one path segment each', async () => {
    const engine = await core.WasmEngine.create(server.url, token, `alice-${++users}`, 'tab-1');
    await engine.hydrateChannels(JSON.stringify([
      { id: '../../sync/heads?x=1#', workspace_id: 'w/acme', name: 'odd', kind: 'standard' },
      { id: '..', workspace_id: '', name: 'dots', kind: 'dm' },
    ]));
    await engine.loadOlder('../../sync/heads?x=1#', 5, 5).catch(() => {});
    assert.equal(lastRequest().path, '/workspaces/w%2Facme/channels/..%2F..%2Fsync%2Fheads%3Fx%3D1%23/messages?before_seq=5&limit=5');
    // A URL parser reads "%2E%2E" as "..": such an id is refused before anything is sent.
    server.clearRequests();
    await engine.markRead('..', 1);
    assert.equal(await rejection(engine.loadOlder('..', 5, 5)), 'transport error: the id ".." is no path segment');
    assert.deepEqual(engineRequests(server), []);
  });

  test('setToken changes the token of the requests that start afterwards', async () => {
    const engine = await connected();
    const bobToken = await signIn(server, BOB);
    server.clearRequests();
    const running = engine.sync();
    await new Promise((resolve) => setTimeout(resolve, 0)); // the heads request is on its way
    engine.setToken(bobToken);
    await running;
    const [heads, ...pages] = server.requests();
    assert.equal(heads.path, '/sync/heads');
    assert.equal(heads.headers.authorization, `Bearer ${token}`, 'sent before the change');
    assert.deepEqual(pages.map((entry) => entry.headers.authorization), [`Bearer ${bobToken}`, `Bearer ${bobToken}`]);
    await engine.loadOlder('c-general', 2, 1);
    assert.equal(lastRequest().headers.authorization, `Bearer ${bobToken}`);
    engine.setToken('');
    assert.equal(await rejection(engine.sync()), 'transport error: HTTP status 401');
    // fetch trims the trailing blank of a header value.
    assert.equal(lastRequest().headers.authorization, 'Bearer');
  });

  test('two engines on one database lose nothing and their client message ids differ', async () => {
    const user = `alice-${++users}`;
    const first = await connected({ user, clientId: 'tab-a' });
    const second = await connected({ user, clientId: 'tab-b' });
    const enqueued = await Promise.all([
      first.enqueueMessage('c-general', '{"body":"one"}'),
      second.enqueueMessage('c-general', '{"body":"two"}'),
      first.enqueueMessage('c-general', '{"body":"three"}'),
      second.sync(),
    ]);
    assert.deepEqual(enqueued.slice(0, 3), ['tab-a:1', 'tab-b:1', 'tab-a:2']);
    await Promise.all([first.flush(), second.flush()]);
    await first.sync();
    const messages = stateOf(first).messages;
    assert.deepEqual(messages.map((m) => m.body).sort(), ['Hello, team!', 'Hi Alice', 'Stand-up at ten', 'one', 'three', 'two', 'Got a minute?'].sort());
    assert.ok(messages.every((m) => m.status === 'sent'));
    // Both engines flush the one outbox they share; the server keeps one copy per client message id.
    const posted = server.requests().filter((entry) => entry.method === 'POST' && entry.path.endsWith('/messages'));
    assert.deepEqual([...new Set(posted.map((entry) => JSON.parse(entry.body).client_msg_id))].sort(), ['tab-a:1', 'tab-a:2', 'tab-b:1']);
    assert.equal([...server.state.messages.values()].filter((m) => m.channel_id === 'c-general').length, 6);
  });

  test('bad channel JSON is refused with the reader message and stores nothing', async () => {
    const engine = await core.WasmEngine.create(server.url, token, `alice-${++users}`, 'tab-1');
    const text = await rejection(engine.hydrateChannels('[{"id":"c1","workspace_id":"w1","name":"x"}]'));
    assert.equal(typeof text, 'string');
    assert.match(text, /kind/);
    await engine.hydrateChannels('[]');
    assert.equal(engine.state(), EMPTY_STATE);
  });

  test('a freed engine throws, and a call under way when it is freed still settles', async () => {
    const engine = await connected();
    const running = engine.sync();
    engine.free();
    assert.equal(await running, '{"differenced":2,"snapshotted":0,"up_to_date":3}');
    assert.throws(() => engine.state(), /freed/);
    assert.throws(() => engine.sync(), /freed/);
    assert.throws(() => engine.free(), /freed/);
  });

  test('create rejects with a storage error when the database cannot be opened', async () => {
    const user = `alice-${++users}`;
    await new Promise((resolve) => {
      const request = indexedDB.open(`quelt:${user}`, 3);
      request.onsuccess = () => {
        request.result.close();
        resolve();
      };
    });
    assert.match(await rejection(core.WasmEngine.create(server.url, token, user, 'tab-1')), /^storage error: VersionError/);
    const factory = globalThis.indexedDB;
    delete globalThis.indexedDB;
    try {
      assert.equal(await rejection(core.WasmEngine.create(server.url, token, user, 'tab-1')), 'storage error: indexed db not found');
    } finally {
      globalThis.indexedDB = factory;
    }
  });
});
