import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { ALICE, BOB, call, openSocket, signIn, subscribe, withServer } from './helpers.js';
import { parseRange } from '../src/routes/attachments.js';

const CHUNK = 8 * 1024 * 1024;
const sha = (b) => createHash('sha256').update(b).digest('hex');

describe('uploads and attachment files', () => {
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

  const announce = (token, bytes, extra = {}) => call(srv, 'POST', '/uploads', {
    token, body: { filename: 'f.bin', size: bytes.length, mime: 'application/octet-stream', sha256: sha(bytes), channel_id: 'c-general', kind: 'file', ...extra },
  });
  const putChunk = (token, id, n, bytes) => call(srv, 'PUT', `/uploads/${id}/chunks/${n}`, { token, body: bytes, headers: { 'content-type': 'application/octet-stream' } });

  async function upload(token, bytes, extra) {
    const created = (await announce(token, bytes, extra)).json;
    if (created.attachment_id) return created;
    for (let n = 1; n <= Math.max(1, Math.ceil(bytes.length / CHUNK)); n++) {
      assert.equal((await putChunk(token, created.upload_id, n, bytes.subarray((n - 1) * CHUNK, n * CHUNK))).status, 204);
    }
    return (await call(srv, 'POST', `/uploads/${created.upload_id}/complete`, { token })).json;
  }

  test('a file in chunks, resumed, then recognised by its digest', async () => {
    const bytes = Buffer.alloc(CHUNK * 2 + 10, 7);
    const first = await announce(alice, bytes);
    assert.equal(first.status, 201);
    assert.deepEqual(first.json.received, []);
    const id = first.json.upload_id;
    assert.equal((await putChunk(alice, id, 2, bytes.subarray(CHUNK, 2 * CHUNK))).status, 204);
    assert.equal((await putChunk(alice, id, 3, Buffer.alloc(9))).status, 400);
    assert.equal((await putChunk(alice, id, 4, Buffer.alloc(1))).status, 400);
    assert.equal((await putChunk(bob, id, 1, bytes.subarray(0, CHUNK))).status, 404);
    assert.equal((await call(srv, 'POST', `/uploads/${id}/complete`, { token: alice })).status, 409);
    const again = await announce(alice, bytes);
    assert.deepEqual(again.json, { upload_id: id, received: [2] });
    await putChunk(alice, id, 1, bytes.subarray(0, CHUNK));
    await putChunk(alice, id, 3, bytes.subarray(2 * CHUNK));
    const done = await call(srv, 'POST', `/uploads/${id}/complete`, { token: alice });
    assert.equal(done.status, 200);
    assert.equal(done.json.status, 'ready');
    const known = await announce(bob, bytes);
    assert.ok(known.json.attachment_id);
    assert.notEqual(known.json.attachment_id, done.json.attachment_id);
  });

  test('an empty file has one empty chunk; wrong bytes are refused at completion', async () => {
    assert.ok((await upload(alice, Buffer.alloc(0))).attachment_id);
    const claimed = Buffer.from('the real content');
    const created = (await announce(alice, claimed)).json;
    await putChunk(alice, created.upload_id, 1, Buffer.from('something  else'.padEnd(claimed.length)));
    const res = await call(srv, 'POST', `/uploads/${created.upload_id}/complete`, { token: alice });
    assert.equal(res.status, 422);
    assert.equal((await call(srv, 'DELETE', `/uploads/${created.upload_id}`, { token: alice })).status, 404);
  });

  test('announcements are checked', async () => {
    const bytes = Buffer.from('abc');
    const cases = [
      [{ sha256: 'ABC' }, 400], [{ kind: 'movie' }, 400], [{ size: -1 }, 400], [{ channel_id: 'c-private' }, 404],
      [{ size: 300 * 1024 * 1024 }, 413],
    ];
    for (const [extra, status] of cases) assert.equal((await announce(bob, bytes, extra)).status, status, JSON.stringify(extra));
    assert.equal((await announce(bob, bytes, { channel_id: 'c-news' })).status, 403);
    const created = (await announce(alice, bytes)).json;
    assert.equal((await call(srv, 'DELETE', `/uploads/${created.upload_id}`, { token: alice })).status, 204);
  });

  test('attachments go with a message once, and links follow who may see them', async () => {
    const att = await upload(alice, Buffer.from('report'), { channel_id: 'c-private' });
    assert.equal((await call(srv, 'GET', `/attachments/${att.attachment_id}/link`, { token: bob })).status, 404);
    const post = (channel, id) => call(srv, 'POST', `/workspaces/w-acme/channels/${channel}/messages`, {
      token: alice, body: { client_msg_id: id, body: '', attachment_ids: [att.attachment_id] },
    });
    const msg = await post('c-private', 'f:1');
    assert.equal(msg.status, 201);
    assert.deepEqual(msg.json.attachments.map((a) => [a.id, a.kind, a.filename, a.size]), [[att.attachment_id, 'file', 'f.bin', 6]]);
    assert.equal((await post('c-general', 'f:2')).status, 400);
    assert.equal((await call(srv, 'GET', `/attachments/${att.attachment_id}/link?variant=thumb`, { token: alice })).status, 404);
    const link = (await call(srv, 'GET', `/attachments/${att.attachment_id}/link`, { token: alice })).json;
    assert.match(link.url, /^\/[^/]/);
    assert.ok(Date.parse(link.expires_at) > Date.now());
    const file = await fetch(srv.url + link.url);
    assert.equal(file.status, 200);
    assert.equal(await file.text(), 'report');
    const tampered = link.url.replace(/sig=[^&]+/, 'sig=AAAA');
    assert.equal((await fetch(srv.url + tampered)).status, 403);
    assert.equal((await fetch(srv.url + link.url.replace(/exp=\d+/, 'exp=1'))).status, 403);
  });

  test('file URLs honour byte ranges', async () => {
    const bytes = Buffer.from('0123456789');
    const att = await upload(alice, bytes);
    const { url } = (await call(srv, 'GET', `/attachments/${att.attachment_id}/link`, { token: alice })).json;
    const cases = [
      [undefined, 200, '0123456789', null],
      ['bytes=0-3', 206, '0123', 'bytes 0-3/10'],
      ['bytes=5-', 206, '56789', 'bytes 5-9/10'],
      ['bytes=8-100', 206, '89', 'bytes 8-9/10'],
      ['bytes=-3', 206, '789', 'bytes 7-9/10'],
      ['bytes=10-12', 416, '', 'bytes */10'],
      ['bytes=-0', 416, '', 'bytes */10'],
      ['bytes=5-2', 200, '0123456789', null],
      ['bytes=0-1,4-5', 200, '0123456789', null],
      ['items=0-1', 200, '0123456789', null],
    ];
    for (const [range, status, body, contentRange] of cases) {
      const res = await fetch(srv.url + url, { headers: range ? { range } : {} });
      assert.equal(res.status, status, range);
      assert.equal(await res.text(), body, range);
      assert.equal(res.headers.get('content-range'), contentRange, range);
      assert.equal(res.headers.get('accept-ranges'), 'bytes');
    }
    assert.equal(parseRange('bytes=0-', 0), 'unsatisfiable');
  });

  test('photos have a thumbnail; an attachment update reaches the channel', async () => {
    srv.seed({ messages: [{ id: 'm-photo', channel_id: 'c-general', author_id: 'u-alice', body: 'look', attachments: [{ id: 'a-photo', kind: 'photo', filename: 'p.png', mime: 'image/png', width: 64, height: 48 }] }] });
    const page = (await call(srv, 'GET', '/workspaces/w-acme/channels/c-general/messages?after_seq=3', { token: bob })).json;
    assert.deepEqual(page[0].attachments.map((a) => [a.id, a.kind, a.width, a.height, a.thumb !== null]), [['a-photo', 'photo', 64, 48, true]]);
    const thumb = (await call(srv, 'GET', '/attachments/a-photo/link?variant=thumb', { token: bob })).json;
    const img = await fetch(srv.url + thumb.url);
    assert.equal(img.headers.get('content-type'), 'image/png');
    assert.deepEqual([...Buffer.from(await img.arrayBuffer()).subarray(1, 4)], [...Buffer.from('PNG')]);

    const sock = await openSocket(srv, bob);
    await subscribe(sock, 'c-general');
    srv.updateAttachment('a-photo', { status: 'failed', failed_reason: 'too big', thumb: null });
    const frame = await sock.next('attachment_updated');
    assert.deepEqual(frame, {
      type: 'attachment_updated', attachment_id: 'a-photo', channel_id: 'c-general', kind: 'photo', status: 'failed',
      width: 64, height: 48, duration_ms: null, waveform: null, thumb: null, failed_reason: 'too big',
    });
    sock.close();
  });

  test('a voice note seeded without content gets a clip of its length and a waveform', async () => {
    srv.seed({ messages: [{ id: 'm-voice', channel_id: 'c-general', author_id: 'u-bob', body: '', attachments: [{ id: 'a-voice', kind: 'voice', filename: 'v.wav', mime: 'audio/wav', duration_ms: 1500 }] }] });
    const page = (await call(srv, 'GET', '/workspaces/w-acme/channels/c-general/messages?after_seq=3', { token: alice })).json;
    const [voice] = page[0].attachments;
    assert.deepEqual([voice.kind, voice.mime, voice.duration_ms, voice.thumb], ['voice', 'audio/wav', 1500, null]);
    assert.ok(voice.waveform.length > 0 && voice.waveform.some((level) => level > 0), JSON.stringify(voice.waveform));
    const link = (await call(srv, 'GET', '/attachments/a-voice/link', { token: alice })).json;
    const clip = Buffer.from(await (await fetch(srv.url + link.url)).arrayBuffer());
    assert.equal(clip.toString('ascii', 0, 4), 'RIFF');
    // 16 kHz mono 16-bit: the samples after the header last the seeded length.
    assert.equal(clip.readUInt32LE(40), 1.5 * 16000 * 2);
    assert.equal(voice.size, clip.length);
  });
});
