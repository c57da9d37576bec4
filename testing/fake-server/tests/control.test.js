import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { ALICE, BOB, call, openSocket, signIn, subscribe, withServer } from './helpers.js';

describe('test-control API', () => {
  let srv;
  before(async () => {
    srv = await withServer();
  });
  after(() => srv.close());
  beforeEach(() => srv.reset());

  test('reset to a named seed and seed more over HTTP', async () => {
    assert.equal((await call(srv, 'POST', '/__test/reset', { body: { seed: 'empty' } })).status, 204);
    assert.equal(srv.state.users.size, 0);
    assert.equal((await call(srv, 'POST', '/__test/reset', { body: { seed: 'nonsense' } })).status, 400);
    assert.equal((await call(srv, 'POST', '/__test/reset')).status, 204);
    assert.equal(srv.state.users.size, 3);
    const png = Buffer.from('89504e470d0a1a0a0000000d49484452000000020000000308020000', 'hex');
    const seeded = await call(srv, 'POST', '/__test/seed', {
      body: {
        users: [{ id: 'u-dan', email: 'dan@example.test', username: 'dan', password: 'dan-password', first_name: 'Dan' }],
        channels: [{ id: 'c-ops', workspace_id: 'w-acme', name: 'ops' }],
        messages: [{ id: 'm-o1', channel_id: 'c-ops', author_id: 'u-alice', body: 'see', attachments: [{ id: 'a-o1', kind: 'photo', filename: 'x.png', mime: 'image/png', base64: png.toString('base64') }] }],
      },
    });
    assert.equal(seeded.status, 204);
    const { token } = await signIn(srv, ALICE);
    const page = (await call(srv, 'GET', '/workspaces/w-acme/channels/c-ops/messages?after_seq=0', { token })).json;
    assert.deepEqual(page[0].attachments.map((a) => [a.id, a.width, a.height, a.size]), [['a-o1', 2, 3, png.length]]);
    await signIn(srv, { email: 'dan@example.test', password: 'dan-password' });
    const clash = await call(srv, 'POST', '/__test/seed', { body: { users: [{ id: 'u-x', email: 'alice@example.test', username: 'x', password: 'p' }] } });
    assert.equal(clash.status, 400);
  });

  test('inject frames to a user or a channel, and drop a user\'s sockets', async () => {
    const alice = (await signIn(srv, ALICE)).token;
    const bob = (await signIn(srv, BOB)).token;
    const a = await openSocket(srv, alice);
    const b = await openSocket(srv, bob);
    await subscribe(b, 'c-general');
    const toUser = await call(srv, 'POST', '/__test/frames', { body: { user_id: 'u-alice', frame: { type: 'session_revoked', session_id: 's-x' } } });
    assert.deepEqual(toUser.json, { delivered: 1 });
    assert.deepEqual(await a.next('session_revoked'), { type: 'session_revoked', session_id: 's-x' });
    const toChannel = await call(srv, 'POST', '/__test/frames', { body: { channel_id: 'c-general', frame: { type: 'typing', channel_id: 'c-general', user_id: 'u-x' } } });
    assert.deepEqual(toChannel.json, { delivered: 1 });
    assert.equal((await b.next('typing')).user_id, 'u-x');
    assert.equal((await call(srv, 'POST', '/__test/frames', { body: { channel_id: 'c-none', frame: {} } })).status, 404);

    const dropped = await call(srv, 'POST', '/__test/users/u-alice/drop-sockets');
    assert.deepEqual(dropped.json, { dropped: 1 });
    await a.closed();
    assert.equal((await b.next((f) => f.type === 'presence' && f.user_id === 'u-alice' && !f.online)).online, false);
    b.close();
  });

  test('force the next status of a route', async () => {
    const { token } = await signIn(srv, ALICE);
    await call(srv, 'POST', '/__test/force', { body: { method: 'POST', path: '/auth/login', status: 403, body: { code: 'email_not_verified' } } });
    const refused = await call(srv, 'POST', '/auth/login', { body: { email: ALICE.email, password: ALICE.password } });
    assert.deepEqual([refused.status, refused.json], [403, { code: 'email_not_verified' }]);
    assert.equal((await call(srv, 'POST', '/auth/login', { body: { email: ALICE.email, password: ALICE.password } })).status, 200);

    srv.forceNext({ path: '/uploads/*', status: 429, headers: { 'retry-after': '7' }, times: 2 });
    for (let i = 0; i < 2; i++) {
      const res = await call(srv, 'PUT', '/uploads/up-1/chunks/1', { token, body: Buffer.alloc(1) });
      assert.equal(res.status, 429);
      assert.equal(res.headers.get('retry-after'), '7');
    }
    assert.equal((await call(srv, 'PUT', '/uploads/up-1/chunks/1', { token, body: Buffer.alloc(1) })).status, 404);

    srv.forceNext({ method: 'GET', path: '/sync/heads', status: 503 });
    assert.equal((await call(srv, 'POST', '/sync/heads', { token })).status, 405);
    assert.deepEqual(await call(srv, 'GET', '/sync/heads', { token }).then((r) => [r.status, r.json]), [503, { error: 'service unavailable' }]);
    srv.forceNext({ path: '/users/me', status: 401 });
    assert.equal((await call(srv, 'GET', '/users/me', { token })).status, 401);
    assert.equal((await call(srv, 'GET', '/users/me', { token })).status, 200);
    srv.forceNext({ method: 'GET', path: '/sync/heads', hang: true });
    const hung = await Promise.race([
      call(srv, 'GET', '/sync/heads', { token }).then(() => 'answered'),
      new Promise((resolve) => setTimeout(() => resolve('still open'), 300)),
    ]);
    assert.equal(hung, 'still open');
    assert.equal((await call(srv, 'GET', '/sync/heads', { token })).status, 200);
    for (const rule of [{ path: 'x', status: 500 }, { path: '/x', status: 99 }, { path: '/x', status: 500, times: 0 },
      { path: '/x', hang: false }, { path: '/x', hang: 'yes', status: 500 }]) {
      assert.equal((await call(srv, 'POST', '/__test/force', { body: rule })).status, 400, JSON.stringify(rule));
    }
  });

  test('fix the e-mail code and read the mail', async () => {
    assert.equal((await call(srv, 'PUT', '/__test/email-code', { body: { code: '424242' } })).status, 204);
    assert.equal((await call(srv, 'PUT', '/__test/email-code', { body: { code: '42' } })).status, 400);
    await call(srv, 'POST', '/auth/register', { body: { email: 'fay@example.test', username: 'fay', password: 'fay-password' } });
    assert.deepEqual((await call(srv, 'GET', '/__test/mail')).json.map((m) => m.code), ['424242']);
    srv.setEmailCode(null);
    await call(srv, 'POST', '/auth/resend-code', { body: { email: 'fay@example.test' } });
    assert.match(srv.mail()[1].code, /^\d{6}$/);
  });

  test('the request log keeps method, path, headers and raw body, but not control calls', async () => {
    await call(srv, 'DELETE', '/__test/requests');
    await call(srv, 'POST', '/auth/login?x=1', { body: { email: 'a@b.c', password: 'p' }, headers: { 'x-quelt-client': 'native' } });
    const bytes = Buffer.from([0, 255, 1]);
    await call(srv, 'PUT', '/uploads/u/chunks/1', { body: bytes, headers: { 'content-type': 'application/octet-stream' } });
    const log = (await call(srv, 'GET', '/__test/requests')).json;
    assert.deepEqual(log.map((e) => [e.method, e.path]), [['POST', '/auth/login?x=1'], ['PUT', '/uploads/u/chunks/1']]);
    assert.equal(log[0].headers['x-quelt-client'], 'native');
    assert.deepEqual(JSON.parse(log[0].body), { email: 'a@b.c', password: 'p' });
    assert.deepEqual(Buffer.from(log[1].body_base64, 'base64'), bytes);
    assert.equal(log[1].body_length, 3);
  });

  test('post a message as a user; sessions can be listed, expired and revoked over HTTP', async () => {
    const bob = (await signIn(srv, BOB)).token;
    const b = await openSocket(srv, bob);
    await subscribe(b, 'c-general');
    const posted = await call(srv, 'POST', '/__test/messages', { body: { user_id: 'u-alice', channel_id: 'c-general', body: 'from elsewhere' } });
    assert.equal(posted.status, 201);
    assert.equal((await b.next('message')).id, posted.json.id);
    const sessions = (await call(srv, 'GET', '/__test/sessions?user_id=u-bob')).json;
    assert.equal(sessions.length, 1);
    assert.equal((await call(srv, 'POST', `/__test/sessions/${sessions[0].id}/expire`)).status, 204);
    assert.equal((await call(srv, 'GET', '/users/me', { token: bob })).status, 401);
    assert.equal((await call(srv, 'POST', `/__test/sessions/${sessions[0].id}/revoke`)).status, 204);
    assert.equal((await b.next('session_revoked')).session_id, sessions[0].id);
    assert.equal((await call(srv, 'POST', '/__test/sessions/s-none/revoke')).status, 404);
  });
  test('random statuses on a share of the REST requests, repeatable with a seed', async () => {
    const { token } = await signIn(srv, ALICE);
    const run = async () => {
      assert.equal((await call(srv, 'PUT', '/__test/faults', { body: { share: 0.2, statuses: [500, 503], seed: 7 } })).status, 204);
      const statuses = [];
      for (let i = 0; i < 400; i++) statuses.push((await call(srv, 'GET', '/users/me', { token })).status);
      return statuses;
    };
    const first = await run();
    const failed = first.filter((s) => s !== 200);
    assert.ok(failed.length > 40 && failed.length < 120, `${failed.length} of 400 failed`);
    assert.deepEqual([...new Set(failed)].sort(), [500, 503]);
    assert.deepEqual(await run(), first);
    assert.deepEqual((await call(srv, 'GET', '/__test/faults')).json, { share: 0.2, statuses: [500, 503], injected: failed.length });
    // Control calls pass untouched.
    for (let i = 0; i < 50; i++) assert.equal((await call(srv, 'GET', '/__test/faults')).status, 200);
    assert.equal((await call(srv, 'DELETE', '/__test/faults')).status, 204);
    for (let i = 0; i < 50; i++) assert.equal((await call(srv, 'GET', '/users/me', { token })).status, 200);
    for (const rule of [{ share: 0, statuses: [500] }, { share: 1.5, statuses: [500] }, { share: 0.2, statuses: [] }, { share: 0.2, statuses: [200] }]) {
      assert.equal((await call(srv, 'PUT', '/__test/faults', { body: rule })).status, 400, JSON.stringify(rule));
    }
  });

  test('a burst posts messages at the rate asked, with their frames', async () => {
    const alice = (await signIn(srv, ALICE)).token;
    const a = await openSocket(srv, alice);
    await subscribe(a, 'c-general');
    const started = Date.now();
    const begun = await call(srv, 'POST', '/__test/burst', { body: { user_id: 'u-bob', channel_id: 'c-general', rate: 200, seconds: 0.5 } });
    assert.deepEqual([begun.status, begun.json.total, begun.json.running], [202, 100, true]);
    assert.equal((await call(srv, 'POST', '/__test/burst', { body: { user_id: 'u-bob', channel_id: 'c-general', rate: 10, seconds: 1 } })).status, 400);
    const bodies = [];
    while (bodies.length < 100) bodies.push((await a.next('message')).body);
    const took = Date.now() - started;
    assert.ok(took >= 450 && took < 2000, `${took} ms`);
    assert.deepEqual(bodies, Array.from({ length: 100 }, (_, i) => `burst ${i}`));
    assert.deepEqual((await call(srv, 'GET', '/__test/burst')).json, { posted: 100, total: 100, running: false });
    const page = (await call(srv, 'GET', '/workspaces/w-acme/channels/c-general/messages?after_seq=3&limit=1000', { token: alice })).json;
    assert.equal(page.length, 100);
    for (const bad of [{ user_id: 'u-none', channel_id: 'c-general', rate: 1, seconds: 1 }, { user_id: 'u-bob', channel_id: 'c-general', rate: 0, seconds: 1 }]) {
      assert.ok([400, 404].includes((await call(srv, 'POST', '/__test/burst', { body: bad })).status), JSON.stringify(bad));
    }
    a.close();
  });
});
