import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { ALICE, BOB, call, signIn, withServer } from './helpers.js';

describe('front-end endpoints', () => {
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

  test('every authenticated endpoint refuses a call without a token', async () => {
    const routes = [
      ['GET', '/users/me'], ['PATCH', '/users/me'], ['GET', '/users/me/sessions'], ['GET', '/workspaces'], ['POST', '/workspaces'],
      ['GET', '/workspaces/w-acme/members'], ['GET', '/workspaces/w-acme/channels'], ['GET', '/dms'], ['GET', '/read-state'],
      ['GET', '/notifications'], ['POST', '/uploads'], ['GET', '/attachments/a-1/link'], ['GET', '/me/favorites'],
      ['GET', '/search/messages?q=x'], ['GET', '/channels/c-general/locate'], ['GET', '/stickers/s-sun/content'],
    ];
    for (const [method, path] of routes) {
      const res = await call(srv, method, path);
      assert.equal(res.status, 401, `${method} ${path}`);
    }
  });

  test('profile, presence mode and status', async () => {
    const me = (await call(srv, 'GET', '/users/me', { token: alice })).json;
    assert.deepEqual(
      [me.id, me.username, me.first_name, me.last_name, me.has_avatar, me.presence_mode, me.status_emoji, me.status_text],
      ['u-alice', 'alice', 'Alice', 'Adams', false, 'online', null, null],
    );
    const patch = (body) => call(srv, 'PATCH', '/users/me', { token: alice, body });
    assert.equal((await patch({ presence_mode: 'dnd' })).json.presence_mode, 'dnd');
    assert.equal((await patch({ presence_mode: 'busy' })).status, 400);
    const later = new Date(Date.now() + 3600000).toISOString();
    const set = (await patch({ status_emoji: '🗓', status_text: 'На встрече', status_expires_at: later })).json;
    assert.deepEqual([set.status_emoji, set.status_text], ['🗓', 'На встрече']);
    assert.equal((await patch({ clear_status: true })).json.status_text, null);
    const past = new Date(Date.now() - 1000).toISOString();
    assert.equal((await patch({ status_emoji: '🎧', status_text: 'Фокус', status_expires_at: past })).json.status_text, null);
    assert.equal((await patch({})).status, 400);
  });

  test('avatars: PNG or JPEG up to 5 MB, served without a token', async () => {
    const png = Buffer.from('89504e470d0a1a0a', 'hex');
    const put = (bytes, type) => call(srv, 'PUT', '/users/me/avatar', { token: alice, body: bytes, headers: { 'content-type': type } });
    assert.equal((await call(srv, 'GET', '/users/u-alice/avatar')).status, 404);
    assert.equal((await put(png, 'image/png')).status, 204);
    assert.equal((await put(png, 'image/gif')).status, 415);
    assert.equal((await put(Buffer.alloc(5 * 1024 * 1024 + 1), 'image/jpeg')).status, 413);
    const img = await fetch(`${srv.url}/users/u-alice/avatar?v=1`);
    assert.equal(img.status, 200);
    assert.equal(img.headers.get('content-type'), 'image/png');
    assert.deepEqual(Buffer.from(await img.arrayBuffer()), png);
    assert.equal((await call(srv, 'GET', '/users/me', { token: alice })).json.has_avatar, true);
    assert.equal((await call(srv, 'DELETE', '/users/me/avatar', { token: alice })).status, 204);
    assert.equal((await call(srv, 'GET', '/users/u-alice/avatar')).status, 404);
  });

  test('workspaces: list, create with invites, members, roles, logo', async () => {
    assert.deepEqual((await call(srv, 'GET', '/workspaces', { token: bob })).json.map((w) => [w.id, w.name, w.color, w.has_logo]), [['w-acme', 'Acme', '#4f7cff', false]]);
    const created = await call(srv, 'POST', '/workspaces', { token: bob, body: { name: 'Лаборатория', slug: 'лаборатория-m1', color: '#12b886', invites: ['alice'] } });
    assert.equal(created.status, 201);
    const wid = created.json.id;
    assert.equal((await call(srv, 'POST', '/workspaces', { token: bob, body: { name: 'Again', slug: 'лаборатория-m1', color: null, invites: [] } })).status, 409);
    assert.equal((await call(srv, 'POST', '/workspaces', { token: bob, body: { name: 'X', slug: 'Bad Slug', invites: [] } })).status, 400);
    assert.equal((await call(srv, 'POST', '/workspaces', { token: bob, body: { name: 'X', slug: 'x-1', invites: ['nobody'] } })).status, 400);
    const members = (await call(srv, 'GET', `/workspaces/${wid}/members`, { token: alice })).json;
    assert.deepEqual(members.map((m) => m.user_id).sort(), ['u-alice', 'u-bob']);
    assert.deepEqual(Object.keys(members[0]).slice(0, 8), ['user_id', 'username', 'first_name', 'last_name', 'has_avatar', 'presence_mode', 'status_emoji', 'status_text']);
    assert.deepEqual((await call(srv, 'GET', `/workspaces/${wid}/channels`, { token: alice })).json.map((c) => c.name), ['general']);
    assert.deepEqual((await call(srv, 'GET', '/workspaces/w-acme/roles', { token: alice })).json, [{ name: 'devs', mentionable_by: 'everyone' }]);
    assert.equal((await call(srv, 'POST', `/workspaces/${wid}/members`, { token: bob, body: { user_id: 'u-carol' } })).status, 204);
    assert.equal((await call(srv, 'GET', `/workspaces/${wid}/members`, { token: bob })).json.length, 3);

    const logo = Buffer.from('ffd8ffe0', 'hex');
    assert.equal((await call(srv, 'PUT', `/workspaces/${wid}/logo`, { token: alice, body: logo, headers: { 'content-type': 'image/jpeg' } })).status, 403);
    assert.equal((await call(srv, 'PUT', `/workspaces/${wid}/logo`, { token: bob, body: logo, headers: { 'content-type': 'image/jpeg' } })).status, 204);
    const got = await fetch(`${srv.url}/workspaces/${wid}/logo`);
    assert.equal(got.headers.get('content-type'), 'image/jpeg');
    assert.equal((await call(srv, 'GET', '/workspaces/w-acme/members', { token: (await signIn(srv, ALICE)).token })).status, 200);
  });

  test('channels: list with per-user settings, create, add members, locate', async () => {
    const list = (await call(srv, 'GET', '/workspaces/w-acme/channels', { token: bob })).json;
    assert.deepEqual(list.map((c) => [c.id, c.kind, c.can_post]), [['c-general', 'standard', true], ['c-random', 'standard', true], ['c-news', 'broadcast', false]]);
    assert.equal((await call(srv, 'PUT', '/channels/c-general/settings', { token: bob, body: { muted: true } })).status, 204);
    assert.equal((await call(srv, 'PUT', '/channels/c-general/settings', { token: bob, body: { pinned: true } })).status, 204);
    assert.equal((await call(srv, 'PUT', '/channels/c-general/settings', { token: bob, body: { muted: 'yes' } })).status, 400);
    const general = (await call(srv, 'GET', '/workspaces/w-acme/channels', { token: bob })).json[0];
    assert.deepEqual([general.muted, general.pinned, typeof general.pinned_at], [true, true, 'string']);
    assert.equal((await call(srv, 'GET', '/workspaces/w-acme/channels', { token: alice })).json[0].muted, false);

    assert.equal((await call(srv, 'PUT', '/channels/c-general/pin', { token: bob, body: { message_id: 'm-g2' } })).status, 204);
    assert.equal((await call(srv, 'GET', '/workspaces/w-acme/channels', { token: alice })).json[0].pinned_message_id, 'm-g2');
    assert.equal((await call(srv, 'PUT', '/channels/c-general/pin', { token: bob, body: { message_id: 'm-d1' } })).status, 400);
    assert.equal((await call(srv, 'PUT', '/channels/c-general/pin', { token: bob, body: { message_id: null } })).status, 204);

    const made = await call(srv, 'POST', '/workspaces/w-acme/channels', { token: alice, body: { name: 'secret', kind: 'private' } });
    assert.equal(made.status, 201);
    assert.equal((await call(srv, 'POST', '/workspaces/w-acme/channels', { token: alice, body: { name: 'x', kind: 'dm' } })).status, 400);
    const cid = made.json.id;
    assert.equal((await call(srv, 'GET', `/channels/${cid}/locate`, { token: bob })).status, 404);
    assert.equal((await call(srv, 'POST', `/workspaces/w-acme/channels/${cid}/members`, { token: alice, body: { user_id: 'u-bob', can_post: false } })).status, 204);
    const seen = (await call(srv, 'GET', '/workspaces/w-acme/channels', { token: bob })).json.find((c) => c.id === cid);
    assert.equal(seen.can_post, false);
    assert.deepEqual((await call(srv, 'GET', `/channels/${cid}/locate`, { token: bob })).json, { kind: 'private', workspace_id: 'w-acme', parent_channel_id: null, root_message_id: null });
    assert.equal((await call(srv, 'POST', `/workspaces/w-acme/channels/${cid}/members`, { token: alice, body: { user_id: 'u-carol' } })).status, 404);
  });

  test('direct conversations and threads', async () => {
    const dms = (await call(srv, 'GET', '/dms', { token: alice })).json;
    assert.equal(dms.length, 1);
    assert.equal(dms[0].channel_id, 'd-alice-bob');
    assert.deepEqual(Object.keys(dms[0].other), ['user_id', 'username', 'first_name', 'last_name', 'has_avatar', 'presence_mode', 'last_seen_at']);
    assert.equal(dms[0].other.username, 'bob');
    assert.deepEqual(dms[0].common_workspaces, ['Acme']);
    assert.equal((await call(srv, 'POST', '/dms', { token: alice, body: { username: 'bob' } })).json.channel_id, 'd-alice-bob');
    assert.equal((await call(srv, 'POST', '/dms', { token: alice, body: { username: 'ghost' } })).status, 404);
    assert.equal((await call(srv, 'POST', '/dms', { token: alice, body: { username: 'carol' } })).status, 404);

    const t1 = await call(srv, 'POST', '/workspaces/w-acme/channels/c-general/threads', { token: alice, body: { root_message_id: 'm-g1' } });
    assert.equal(t1.status, 201);
    const t2 = await call(srv, 'POST', '/workspaces/w-acme/channels/c-general/threads', { token: bob, body: { root_message_id: 'm-g1' } });
    assert.equal(t2.json.id, t1.json.id);
    assert.deepEqual(
      [t1.json.workspace_id, t1.json.parent_channel_id, t1.json.root_message_id, t1.json.reply_count, t1.json.last_reply_at],
      ['w-acme', 'c-general', 'm-g1', 0, null],
    );
    assert.equal((await call(srv, 'POST', '/workspaces/w-acme/channels/c-general/threads', { token: bob, body: { root_message_id: 'm-d1' } })).status, 400);
    await call(srv, 'POST', `/workspaces/w-acme/channels/${t1.json.id}/messages`, { token: bob, body: { client_msg_id: 't:1', body: 'reply', reply_to_message_id: 'm-g1' } });
    const threads = (await call(srv, 'GET', '/workspaces/w-acme/channels/c-general/threads', { token: alice })).json;
    assert.equal(threads[0].reply_count, 1);
    assert.deepEqual((await call(srv, 'GET', `/channels/${t1.json.id}/locate`, { token: alice })).json, { kind: 'thread', workspace_id: 'w-acme', parent_channel_id: 'c-general', root_message_id: 'm-g1' });
    assert.ok((await call(srv, 'GET', '/sync/heads', { token: alice })).json.some((h) => h.channel_id === t1.json.id));
  });

  test('reactions list, read state of others, user search', async () => {
    await call(srv, 'POST', '/channels/c-general/messages/m-g1/reactions', { token: bob, body: { emoji: '🎉' } });
    await call(srv, 'POST', '/channels/c-general/messages/m-g2/reactions', { token: alice, body: { emoji: '👍' } });
    assert.deepEqual((await call(srv, 'GET', '/channels/c-general/reactions', { token: alice })).json, [
      { message_id: 'm-g1', user_id: 'u-bob', emoji: '🎉' }, { message_id: 'm-g2', user_id: 'u-alice', emoji: '👍' },
    ]);
    assert.equal((await call(srv, 'POST', '/channels/c-general/messages/m-d1/reactions', { token: bob, body: { emoji: '🎉' } })).status, 404);
    assert.deepEqual((await call(srv, 'GET', '/read-state', { token: alice })).json, [{ channel_id: 'c-general', last_read_seq: 1 }]);
    assert.deepEqual((await call(srv, 'GET', '/read-state', { token: bob })).json, [{ channel_id: 'c-general', last_read_seq: 3 }]);
    const people = (await call(srv, 'GET', '/users/search?q=bo', { token: alice })).json;
    assert.deepEqual(people, [{ id: 'u-bob', username: 'bob', first_name: 'Bob', last_name: 'Brown', has_avatar: false, common_workspaces: ['Acme'] }]);
  });

  test('notifications: list, mentions only, marking read; push devices', async () => {
    const post = (token, path, id, body) => call(srv, 'POST', path, { token, body: { client_msg_id: id, body } });
    await post(alice, '/dms/d-alice-bob/messages', 'n:1', 'hello');
    await post(alice, '/workspaces/w-acme/channels/c-general/messages', 'n:2', '@bob look');
    await post(alice, '/workspaces/w-acme/channels/c-random/messages', 'n:3', '@devs deploy');
    const all = (await call(srv, 'GET', '/notifications', { token: bob })).json;
    assert.deepEqual(all.items.map((n) => n.kind), ['role_mention', 'mention', 'dm']);
    assert.equal(all.unread, 3);
    assert.deepEqual((await call(srv, 'GET', '/notifications?only=mentions', { token: bob })).json.items.map((n) => n.kind), ['role_mention', 'mention']);
    const read = (body) => call(srv, 'POST', '/notifications/read', { token: bob, body });
    assert.deepEqual((await read({ ids: [all.items[2].id] })).json, { unread: 2 });
    assert.deepEqual((await read({ channel_id: 'c-general' })).json, { unread: 1 });
    assert.deepEqual((await read({ all: true })).json, { unread: 0 });
    assert.equal((await read({})).status, 400);
    assert.equal((await call(srv, 'GET', '/notifications', { token: alice })).json.items.length, 0);

    assert.equal((await call(srv, 'POST', '/notifications/devices', { token: bob, body: { token: 'dev-1', platform: 'fcm' } })).status, 204);
    assert.equal((await call(srv, 'POST', '/notifications/devices', { token: bob, body: { token: 'dev-1', platform: 'apns' } })).status, 400);
    assert.deepEqual([...srv.state.pushDevices.get('u-bob')], [['dev-1', 'fcm']]);
    assert.equal((await call(srv, 'DELETE', '/notifications/devices', { token: bob, body: { token: 'dev-1' } })).status, 204);
    assert.equal(srv.state.pushDevices.get('u-bob').size, 0);
  });

  test('stickers, favourites and sticker messages', async () => {
    const packs = (await call(srv, 'GET', '/workspaces/w-acme/sticker-packs', { token: bob })).json;
    assert.deepEqual(packs.map((p) => [p.id, p.title, p.stickers.map((s) => s.id)]), [['p-basic', 'Basic', ['s-sun', 's-leaf']]]);
    const img = await call(srv, 'GET', '/stickers/s-sun/content', { token: bob });
    assert.equal(img.headers.get('content-type'), 'image/png');
    assert.equal((await call(srv, 'GET', '/stickers/s-none/content', { token: bob })).status, 404);
    assert.equal((await call(srv, 'POST', '/me/favorites', { token: bob, body: { kind: 'sticker', sticker_id: 's-leaf' } })).status, 200);
    assert.equal((await call(srv, 'POST', '/me/favorites', { token: bob, body: { kind: 'sticker', sticker_id: 's-none' } })).status, 404);
    assert.deepEqual((await call(srv, 'GET', '/me/favorites?kind=sticker', { token: bob })).json.map((f) => f.sticker.id), ['s-leaf']);
    const msg = await call(srv, 'POST', '/dms/d-alice-bob/messages', {
      token: bob, body: { client_msg_id: 'st:1', body: '', sticker_id: 's-sun', attachment_ids: [] },
    });
    assert.equal(msg.status, 201);
    assert.deepEqual(msg.json.attachments.map((a) => [a.kind, a.status, a.mime]), [['sticker', 'ready', 'image/png']]);
    const link = await call(srv, 'GET', `/attachments/${msg.json.attachments[0].id}/link`, { token: alice });
    assert.equal(link.status, 200);
  });

  test('message search', async () => {
    const search = (q, token = alice) => call(srv, 'GET', `/search/messages?${q}`, { token });
    const hits = (await search('q=alice')).json;
    assert.deepEqual(hits.map((h) => h.message_id), ['m-g2']);
    assert.deepEqual(Object.keys(hits[0]), ['message_id', 'channel_id', 'seq', 'body', 'author_id', 'author_username', 'author_first_name', 'author_last_name', 'created_at', 'label']);
    assert.deepEqual((await search('q=t')).json.map((h) => [h.message_id, h.label]), [['m-d1', '@bob'], ['m-g3', '#general'], ['m-g1', '#general']]);
    assert.deepEqual((await search('q=t&channel_id=c-general&before_seq=3')).json.map((h) => h.message_id), ['m-g1']);
    assert.deepEqual((await search('q=t&limit=1')).json.map((h) => h.message_id), ['m-d1']);
    assert.equal((await search('q=')).status, 400);
    assert.equal((await search('q=x&channel_id=c-private', bob)).status, 404);
  });
});
