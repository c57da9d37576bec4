import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { ALICE, BOB, call, claimsOf, openSocket, signIn, withServer } from './helpers.js';

const NATIVE = { 'x-quelt-client': 'native' };

describe('sign-in, registration and sessions', () => {
  let srv;
  before(async () => {
    srv = await withServer({ tokenLifetime: 120 });
  });
  after(() => srv.close());
  beforeEach(() => srv.reset());

  test('tokens are JWT-shaped and carry exp and sid', async () => {
    const reply = await signIn(srv, ALICE);
    const parts = reply.token.split('.');
    assert.equal(parts.length, 3);
    for (const p of parts) assert.match(p, /^[A-Za-z0-9_-]+$/);
    assert.deepEqual(JSON.parse(Buffer.from(parts[0], 'base64url')), { alg: 'HS256', typ: 'JWT' });
    const claims = claimsOf(reply.token);
    assert.equal(claims.sub, 'u-alice');
    assert.equal(claims.exp - claims.iat, 120);
    assert.equal(reply.expires_in, 120);
    assert.deepEqual(srv.sessions('u-alice').map((s) => s.id), [claims.sid]);
    assert.deepEqual(reply.user, { id: 'u-alice', username: 'alice', first_name: 'Alice', last_name: 'Adams' });
    const forged = `${parts[0]}.${Buffer.from(JSON.stringify({ ...claims, sub: 'u-bob' })).toString('base64url')}.${parts[2]}`;
    assert.equal((await call(srv, 'GET', '/users/me', { token: forged })).status, 401);
  });

  test('login refusals', async () => {
    const login = (email, password) => call(srv, 'POST', '/auth/login', { body: { email, password, device: { platform: 'web' } } });
    const wrong = await login('alice@example.test', 'nope');
    assert.equal(wrong.status, 401);
    assert.equal((await login('nobody@example.test', 'whatever')).status, 401);
    const unverified = await login('carol@example.test', 'carol-password');
    assert.equal(unverified.status, 403);
    assert.equal(unverified.json.code, 'email_not_verified');
    assert.equal((await login('ALICE@example.test', 'alice-password')).status, 200);
  });

  test('registration, e-mail code and verification', async () => {
    srv.setEmailCode('123456');
    const reg = await call(srv, 'POST', '/auth/register', {
      body: { email: ' Dana@Example.test ', username: 'Dana_1', password: 'dana-password', first_name: 'Dana' },
    });
    assert.equal(reg.status, 201);
    assert.deepEqual(reg.json, { email: 'dana@example.test' });
    assert.equal((await call(srv, 'GET', '/auth/username-available?username=dana_1')).json.available, false);
    assert.equal((await call(srv, 'GET', '/auth/username-available?username=dana_2')).json.available, true);
    assert.equal((await call(srv, 'GET', '/auth/username-available?username=x')).status, 400);
    assert.equal((await call(srv, 'POST', '/auth/login', { body: { email: 'dana@example.test', password: 'dana-password' } })).json.code, 'email_not_verified');
    const bad = await call(srv, 'POST', '/auth/verify-code', { body: { email: 'dana@example.test', code: '000000' } });
    assert.equal(bad.status, 400);
    assert.ok(bad.json.error);
    assert.equal((await call(srv, 'POST', '/auth/resend-code', { body: { email: 'dana@example.test' } })).status, 204);
    assert.deepEqual(srv.mail().map((m) => [m.email, m.code]), [['dana@example.test', '123456'], ['dana@example.test', '123456']]);
    const ok = await call(srv, 'POST', '/auth/verify-code', { body: { email: 'dana@example.test', code: '123456', device: { platform: 'web' } } });
    assert.equal(ok.status, 200);
    assert.equal(ok.json.user.username, 'dana_1');
    assert.equal((await call(srv, 'POST', '/auth/login', { body: { email: 'dana@example.test', password: 'dana-password' } })).status, 200);
  });

  test('registration refusals', async () => {
    const base = { email: 'eve@example.test', username: 'eve', password: 'eve-password' };
    const cases = [
      [{ ...base, username: 'alice' }, 409, /username/, /taken/],
      [{ ...base, email: 'bob@example.test' }, 409, /email/, /registered/],
      [{ ...base, username: 'ev' }, 400],
      [{ ...base, password: 'short' }, 400],
      [{ ...base, email: 'not-an-address' }, 400],
    ];
    for (const [body, status, ...texts] of cases) {
      const res = await call(srv, 'POST', '/auth/register', { body });
      assert.equal(res.status, status, JSON.stringify(body));
      for (const t of texts) assert.match(res.text, t);
    }
  });

  test('shell clients refresh with the token in the body; the old refresh token dies', async () => {
    const first = await signIn(srv, ALICE);
    const refreshed = await call(srv, 'POST', '/auth/refresh', { headers: NATIVE, body: { refresh_token: first.refresh_token, device: { platform: 'linux' } } });
    assert.equal(refreshed.status, 200);
    assert.notEqual(refreshed.json.refresh_token, first.refresh_token);
    assert.equal(claimsOf(refreshed.json.token).sid, claimsOf(first.token).sid);
    assert.equal((await call(srv, 'POST', '/auth/refresh', { headers: NATIVE, body: { refresh_token: first.refresh_token } })).status, 401);
    assert.equal((await call(srv, 'POST', '/auth/refresh', { headers: NATIVE, body: { refresh_token: null } })).status, 401);
    const out = await call(srv, 'POST', '/auth/logout', { headers: NATIVE, body: { refresh_token: refreshed.json.refresh_token } });
    assert.equal(out.status, 204);
    assert.equal((await call(srv, 'GET', '/users/me', { token: refreshed.json.token })).status, 401);
  });

  test('browsers refresh and sign out with the HttpOnly cookie', async () => {
    const login = await call(srv, 'POST', '/auth/login', { body: { email: ALICE.email, password: ALICE.password } });
    assert.equal(login.json.refresh_token, undefined);
    const cookie = login.headers.get('set-cookie');
    assert.match(cookie, /^quelt_refresh=[^;]+; Path=\/auth; HttpOnly; SameSite=Strict/);
    const pair = cookie.split(';')[0];
    assert.equal((await call(srv, 'POST', '/auth/refresh', { body: { device: { platform: 'web' } } })).status, 401);
    const refreshed = await call(srv, 'POST', '/auth/refresh', { body: { device: { platform: 'web' } }, headers: { cookie: pair } });
    assert.equal(refreshed.status, 200);
    const next = refreshed.headers.get('set-cookie').split(';')[0];
    assert.notEqual(next, pair);
    const out = await call(srv, 'POST', '/auth/logout', { headers: { cookie: next } });
    assert.equal(out.status, 204);
    assert.match(out.headers.get('set-cookie'), /Max-Age=0/);
    assert.equal((await call(srv, 'GET', '/users/me', { token: refreshed.json.token })).status, 401);
  });

  test('an expired token is refused, and a refresh gives a working one', async () => {
    const first = await signIn(srv, ALICE);
    const sid = claimsOf(first.token).sid;
    srv.expireSession(sid);
    assert.equal((await call(srv, 'GET', '/users/me', { token: first.token })).status, 401);
    await assert.rejects(openSocket(srv, first.token), /401/);
    const refreshed = await call(srv, 'POST', '/auth/refresh', { headers: NATIVE, body: { refresh_token: first.refresh_token } });
    assert.equal((await call(srv, 'GET', '/users/me', { token: refreshed.json.token })).status, 200);
  });

  test('tokens expire after their lifetime', async () => {
    // Times in tokens are whole seconds, so a 3-second token lives for more than 2 seconds.
    const short = await withServer({ tokenLifetime: 3 });
    try {
      const { token } = await signIn(short, ALICE);
      assert.equal((await call(short, 'GET', '/users/me', { token })).status, 200);
      await new Promise((r) => setTimeout(r, 3100));
      assert.equal((await call(short, 'GET', '/users/me', { token })).status, 401);
    } finally {
      await short.close();
    }
  });

  test('sessions list, end one, end the others; revoked sessions hear of it', async () => {
    const a1 = await signIn(srv, ALICE);
    const a2 = await signIn(srv, ALICE);
    const a3 = await signIn(srv, ALICE);
    const sock2 = await openSocket(srv, a2.token);
    const list = (await call(srv, 'GET', '/users/me/sessions', { token: a1.token })).json;
    assert.equal(list.inactive_ttl_days, 30);
    assert.equal(list.sessions.length, 3);
    assert.deepEqual(list.sessions.filter((s) => s.current).map((s) => s.id), [claimsOf(a1.token).sid]);
    assert.equal(list.sessions[0].client_kind, 'native');
    assert.equal(list.sessions[0].platform, 'linux');

    const sid2 = claimsOf(a2.token).sid;
    assert.equal((await call(srv, 'DELETE', `/users/me/sessions/${sid2}`, { token: a1.token })).status, 204);
    assert.deepEqual(await sock2.next('session_revoked'), { type: 'session_revoked', session_id: sid2 });
    await sock2.closed();
    assert.equal((await call(srv, 'GET', '/users/me', { token: a2.token })).status, 401);
    assert.equal((await call(srv, 'DELETE', `/users/me/sessions/${sid2}`, { token: a1.token })).status, 404);
    const bobSid = claimsOf((await signIn(srv, BOB)).token).sid;
    assert.equal((await call(srv, 'DELETE', `/users/me/sessions/${bobSid}`, { token: a1.token })).status, 404);

    const others = await call(srv, 'DELETE', '/users/me/sessions', { token: a1.token });
    assert.deepEqual(others.json, { terminated: 1 });
    assert.equal((await call(srv, 'GET', '/users/me', { token: a3.token })).status, 401);
    assert.equal((await call(srv, 'GET', '/users/me', { token: a1.token })).status, 200);
  });

  test('a session revoked through the control API ends its token, refresh and socket', async () => {
    const a = await signIn(srv, ALICE);
    const sock = await openSocket(srv, a.token);
    srv.revokeSession(claimsOf(a.token).sid);
    assert.equal((await sock.next('session_revoked')).session_id, claimsOf(a.token).sid);
    await sock.closed();
    assert.equal((await call(srv, 'POST', '/auth/refresh', { headers: NATIVE, body: { refresh_token: a.refresh_token } })).status, 401);
  });
});
