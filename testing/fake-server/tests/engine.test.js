import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { ALICE, BOB, call, signIn, withServer } from './helpers.js';

describe('engine routes', () => {
  let srv;
  let alice;
  let bob;
  before(async () => {
    srv = await withServer();
  });
  after(() => srv.close());
  beforeEach(async () => {
    srv.reset();
    alice = (await signIn(srv, ALICE)).token;
    bob = (await signIn(srv, BOB)).token;
  });

  test('sync heads list every channel the user sees, with read positions and mentions', async () => {
    const heads = (await call(srv, 'GET', '/sync/heads', { token: bob })).json;
    assert.deepEqual(heads.map((h) => h.channel_id).sort(), ['c-general', 'c-news', 'c-random', 'd-alice-bob']);
    assert.deepEqual(heads.find((h) => h.channel_id === 'c-general'), { channel_id: 'c-general', seq: 3, last_read_seq: 1, mentions: 0 });
    await call(srv, 'POST', '/workspaces/w-acme/channels/c-general/messages', {
      token: alice, body: { client_msg_id: 'k:1', body: 'ping @bob', attachment_ids: [] },
    });
    await call(srv, 'POST', '/workspaces/w-acme/channels/c-general/messages', {
      token: alice, body: { client_msg_id: 'k:2', body: 'and @devs', attachment_ids: [] },
    });
    const after2 = (await call(srv, 'GET', '/sync/heads', { token: bob })).json;
    assert.deepEqual(after2.find((h) => h.channel_id === 'c-general'), { channel_id: 'c-general', seq: 5, last_read_seq: 1, mentions: 2 });
  });

  test('pages after and before a sequence number come in ascending order within the limit', async () => {
    const path = '/workspaces/w-acme/channels/c-general/messages';
    const cases = [
      ['?after_seq=0&limit=500', [1, 2, 3]],
      ['?after_seq=1&limit=1', [2]],
      ['?after_seq=3&limit=10', []],
      ['?before_seq=3&limit=500', [1, 2]],
      ['?before_seq=4&limit=2', [2, 3]],
      ['?before_seq=0&limit=5', []],
      ['?after_seq=-5&limit=2', [1, 2]],
    ];
    for (const [query, seqs] of cases) {
      const res = await call(srv, 'GET', path + query, { token: alice });
      assert.equal(res.status, 200, query);
      assert.deepEqual(res.json.map((m) => m.seq), seqs, query);
    }
    for (const query of ['?after_seq=x', '?limit=0', '?after_seq=1&before_seq=2', '?after_seq=1.5']) {
      assert.equal((await call(srv, 'GET', path + query, { token: alice })).status, 400, query);
    }
  });

  test('routes refuse channels of the wrong form or out of sight', async () => {
    const cases = [
      ['/dms/c-general/messages?after_seq=0', alice, 404],
      ['/workspaces/w-acme/channels/d-alice-bob/messages?after_seq=0', alice, 404],
      ['/workspaces/w-other/channels/c-general/messages?after_seq=0', alice, 404],
      ['/workspaces/w-acme/channels/c-private/messages?after_seq=0', bob, 404],
      ['/workspaces/w-acme/channels/c-private/messages?after_seq=0', alice, 200],
      ['/dms/d-alice-bob/messages?after_seq=0', bob, 200],
      ['/workspaces/w-acme/channels/c-general/messages?after_seq=0', undefined, 401],
      ['/workspaces/w-acme/channels/c-general/messages?after_seq=0', 'not.a.token', 401],
    ];
    for (const [path, token, status] of cases) assert.equal((await call(srv, 'GET', path, { token })).status, status, path);
  });

  test('posting is idempotent per client_msg_id', async () => {
    const body = {
      attachment_ids: [], body: 'hello', client_msg_id: 'client-a:1', forward_of_message_id: null, reply_to_message_id: 'm-d1', sticker_id: null,
    };
    const first = await call(srv, 'POST', '/dms/d-alice-bob/messages', { token: alice, body });
    assert.equal(first.status, 201);
    assert.equal(first.json.seq, 2);
    assert.equal(first.json.client_msg_id, 'client-a:1');
    assert.equal(first.json.author_id, 'u-alice');
    const again = await call(srv, 'POST', '/dms/d-alice-bob/messages', { token: alice, body: { ...body, body: 'changed' } });
    assert.equal(again.status, 200);
    assert.deepEqual(again.json, first.json);
    const page = (await call(srv, 'GET', '/dms/d-alice-bob/messages?after_seq=0&limit=50', { token: bob })).json;
    assert.equal(page.length, 2);
    const taken = await call(srv, 'POST', '/dms/d-alice-bob/messages', { token: bob, body });
    assert.equal(taken.status, 409);
  });

  test('posting checks the rights and the message', async () => {
    const post = (token, path, body) => call(srv, 'POST', path, { token, body: { client_msg_id: `k:${Math.random()}`, attachment_ids: [], ...body } });
    const news = '/workspaces/w-acme/channels/c-news/messages';
    const general = '/workspaces/w-acme/channels/c-general/messages';
    assert.equal((await post(bob, news, { body: 'hi' })).status, 403);
    assert.equal((await post(bob, news, { body: 'hi' })).json.code, 'read_only');
    assert.equal((await post(alice, news, { body: 'hi' })).status, 201);
    assert.equal((await post(alice, general, { body: '   ' })).status, 400);
    assert.equal((await post(alice, general, { body: 'x', reply_to_message_id: 'm-d1' })).status, 400);
    assert.equal((await post(alice, general, { body: 'x', attachment_ids: ['a-none'] })).status, 400);
    assert.equal((await post(alice, general, { body: 5 })).status, 400);
    assert.equal((await call(srv, 'POST', general, { token: alice, body: 'not json', headers: { 'content-type': 'application/json' } })).status, 400);
    const fwd = await post(bob, '/dms/d-alice-bob/messages', { body: 'look', forward_of_message_id: 'm-g3' });
    assert.equal(fwd.status, 201);
    assert.deepEqual(fwd.json.forwarded_from, { message_id: 'm-g3', author_id: 'u-alice', author_name: 'Alice Adams', created_at: '2026-01-05T09:02:00Z' });
    assert.equal((await post(bob, '/dms/d-alice-bob/messages', { body: 'x', forward_of_message_id: 'm-none' })).status, 400);
  });

  test('read markers move forward only', async () => {
    const read = (seq) => call(srv, 'POST', '/workspaces/w-acme/channels/c-general/read', { token: bob, body: { last_read_seq: seq } });
    assert.equal((await read(2)).status, 204);
    assert.equal((await read(1)).status, 204);
    assert.equal((await read(99)).status, 204);
    const head = (await call(srv, 'GET', '/sync/heads', { token: bob })).json.find((h) => h.channel_id === 'c-general');
    assert.equal(head.last_read_seq, 3);
    assert.equal((await call(srv, 'POST', '/dms/d-alice-bob/read', { token: bob, body: { last_read_seq: '1' } })).status, 400);
  });
});
