import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { ALICE, BOB, call, openSocket, signIn, subscribe, withServer } from './helpers.js';

describe('realtime socket', () => {
  let srv;
  let alice;
  let bob;
  const sockets = [];
  const connect = async (token) => {
    const s = await openSocket(srv, token);
    sockets.push(s);
    return s;
  };
  before(async () => {
    srv = await withServer();
  });
  after(() => srv.close());
  beforeEach(async () => {
    for (const s of sockets.splice(0)) s.close();
    srv.reset();
    alice = (await signIn(srv, ALICE)).token;
    bob = (await signIn(srv, BOB)).token;
  });

  test('the upgrade needs a valid token', async () => {
    await assert.rejects(openSocket(srv, 'bogus'), /401/);
    srv.forceNext({ path: '/ws', status: 503 });
    await assert.rejects(openSocket(srv, alice), /503/);
    await connect(alice);
  });

  test('a posted message reaches the subscribed members, and the author gets an ack', async () => {
    const a = await connect(alice);
    const b = await connect(bob);
    await subscribe(a, 'c-general');
    await subscribe(b, 'c-general');
    const posted = await call(srv, 'POST', '/workspaces/w-acme/channels/c-general/messages', {
      token: alice, body: { client_msg_id: 'k:1', body: 'hi @bob', attachment_ids: [] },
    });
    const frame = await b.next('message');
    assert.deepEqual(frame, {
      type: 'message', id: posted.json.id, channel_id: 'c-general', author_id: 'u-alice', client_msg_id: 'k:1', seq: 4,
      body: 'hi @bob', created_at: posted.json.created_at, reply_to: null, forwarded_from: null, attachments: [],
    });
    assert.equal((await a.next('message')).id, posted.json.id);
    assert.deepEqual(await a.next('ack'), { type: 'ack', client_msg_id: 'k:1', message_id: posted.json.id, channel_id: 'c-general', seq: 4 });
    const note = await b.next('notification');
    assert.equal(note.kind, 'mention');
    assert.equal(note.author_username, 'alice');
    assert.equal(note.read_at, null);
  });

  test('unsubscribed sockets and people who cannot see the channel get nothing', async () => {
    const b = await connect(bob);
    await subscribe(b, 'c-random');
    b.send({ type: 'subscribe', channel_id: 'c-private' });
    assert.match((await b.next('error')).message, /no access/);
    await call(srv, 'POST', '/workspaces/w-acme/channels/c-general/messages', { token: alice, body: { client_msg_id: 'k:2', body: 'x' } });
    await call(srv, 'POST', '/workspaces/w-acme/channels/c-private/messages', { token: alice, body: { client_msg_id: 'k:3', body: 'y' } });
    assert.equal(await b.has('message'), false);
  });

  test('client frames: typing, edit and delete reach the channel; bad frames get an error frame', async () => {
    const a = await connect(alice);
    const b = await connect(bob);
    await subscribe(a, 'c-general');
    await subscribe(b, 'c-general');
    a.send({ type: 'typing', channel_id: 'c-general' });
    assert.deepEqual(await b.next('typing'), { type: 'typing', channel_id: 'c-general', user_id: 'u-alice' });
    assert.equal(await a.has('typing'), false);

    a.send({ type: 'edit_message', message_id: 'm-g1', body: 'Hello again' });
    const edited = await b.next('message_edited');
    assert.equal(edited.message_id, 'm-g1');
    assert.equal(edited.seq, 4);
    assert.equal(edited.body, 'Hello again');
    assert.ok(edited.edited_at);
    a.send({ type: 'delete_message', message_id: 'm-g3' });
    assert.deepEqual(await b.next('message_deleted'), { type: 'message_deleted', message_id: 'm-g3', channel_id: 'c-general', seq: 5 });
    const page = (await call(srv, 'GET', '/workspaces/w-acme/channels/c-general/messages?after_seq=3&limit=10', { token: bob })).json;
    assert.deepEqual(page.map((m) => [m.id, m.seq, m.body, m.deleted_at !== null]), [['m-g1', 4, 'Hello again', false], ['m-g3', 5, '', true]]);

    const refusals = [
      ['not json', /not valid JSON/],
      [{ type: 'shout' }, /unknown frame type/],
      [{ type: 'edit_message', message_id: 'm-g2', body: 'mine now' }, /only the author/],
      [{ type: 'delete_message', message_id: 'm-none' }, /no such message/],
      [{ type: 'subscribe' }, /channel_id/],
      [{ type: 'activity', watching: 'yes' }, /watching/],
    ];
    for (const [frame, text] of refusals) {
      a.send(frame);
      assert.match((await a.next('error')).message, text);
    }
  });

  test('presence: a first socket announces the user online, the last one offline', async () => {
    const b = await connect(bob);
    assert.deepEqual(await b.next((f) => f.type === 'presence' && f.user_id === 'u-bob'), {
      type: 'presence', user_id: 'u-bob', online: true, last_seen_at: null,
    });
    const a = await connect(alice);
    assert.equal((await b.next((f) => f.type === 'presence' && f.user_id === 'u-alice')).online, true);
    assert.equal((await a.next((f) => f.type === 'presence' && f.user_id === 'u-bob')).online, true);
    a.close();
    const gone = await b.next((f) => f.type === 'presence' && f.user_id === 'u-alice');
    assert.equal(gone.online, false);
    assert.ok(gone.last_seen_at);
  });

  test('reactions, read markers and thread replies are broadcast', async () => {
    const a = await connect(alice);
    const b = await connect(bob);
    await subscribe(a, 'c-general');
    await subscribe(b, 'c-general');
    const react = () => call(srv, 'POST', '/channels/c-general/messages/m-g1/reactions', { token: bob, body: { emoji: '👍' } });
    assert.equal((await react()).json.added, true);
    assert.deepEqual(await a.next('reaction'), { type: 'reaction', channel_id: 'c-general', message_id: 'm-g1', user_id: 'u-bob', emoji: '👍', added: true });
    assert.equal((await react()).json.added, false);
    assert.equal((await a.next('reaction')).added, false);

    await call(srv, 'POST', '/workspaces/w-acme/channels/c-general/read', { token: bob, body: { last_read_seq: 3 } });
    assert.deepEqual(await a.next('read'), { type: 'read', channel_id: 'c-general', user_id: 'u-bob', last_read_seq: 3 });

    const thread = (await call(srv, 'POST', '/workspaces/w-acme/channels/c-general/threads', { token: bob, body: { root_message_id: 'm-g1' } })).json;
    await call(srv, 'POST', `/workspaces/w-acme/channels/${thread.id}/messages`, { token: bob, body: { client_msg_id: 't:1', body: 'in thread' } });
    const reply = await a.next('thread_reply');
    assert.equal(reply.thread_channel_id, thread.id);
    assert.equal(reply.parent_channel_id, 'c-general');
    assert.equal(reply.root_message_id, 'm-g1');
    assert.equal(reply.reply_count, 1);
    assert.equal((await a.next('notification')).kind, 'thread_reply');
  });

  test('a direct message notifies the other person on every socket, subscribed or not', async () => {
    const a1 = await connect(alice);
    const a2 = await connect(alice);
    await call(srv, 'POST', '/dms/d-alice-bob/messages', { token: bob, body: { client_msg_id: 'd:1', body: 'psst' } });
    for (const s of [a1, a2]) {
      const n = await s.next('notification');
      assert.equal(n.kind, 'dm');
      assert.equal(n.channel_id, 'd-alice-bob');
      assert.equal(n.body, 'psst');
    }
    const list = (await call(srv, 'GET', '/notifications', { token: alice })).json;
    assert.equal(list.unread, 1);
    assert.equal(list.items[0].kind, 'dm');
  });
});
