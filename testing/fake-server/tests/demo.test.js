import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';
import { call, openSocket, signIn, subscribe, withServer } from './helpers.js';
import { demoSeed } from '../src/demo-seed.js';

describe('demo data', () => {
  test('two workspaces, hundreds of messages with replies, forwards, reactions, a thread and media', async () => {
    const srv = await withServer({ demo: true });
    try {
      const { token } = await signIn(srv, { email: 'alice@example.test', password: 'alice-password' });
      const workspaces = (await call(srv, 'GET', '/workspaces', { token })).json;
      assert.equal(workspaces.length, 2);
      assert.ok((await call(srv, 'GET', '/dms', { token })).json.length >= 3);
      const heads = (await call(srv, 'GET', '/sync/heads', { token })).json;
      const messages = [];
      for (const h of heads) {
        const c = srv.state.channels.get(h.channel_id);
        const route = c.kind === 'dm' ? `/dms/${c.id}` : `/workspaces/${c.workspace_id}/channels/${c.id}`;
        messages.push(...(await call(srv, 'GET', `${route}/messages?after_seq=0&limit=1000`, { token })).json);
      }
      assert.ok(messages.length >= 250, `${messages.length} messages`);
      assert.ok(messages.some((m) => m.reply_to));
      assert.ok(messages.some((m) => m.forwarded_from));
      assert.ok(heads.some((h) => srv.state.channels.get(h.channel_id).kind === 'thread'));
      const reactions = (await call(srv, 'GET', '/channels/c-kv-general/reactions', { token })).json;
      assert.ok(reactions.length > 0);
      const atts = messages.flatMap((m) => m.attachments);
      const photo = atts.find((a) => a.kind === 'photo');
      const voice = atts.find((a) => a.kind === 'voice');
      assert.ok(photo && voice && atts.some((a) => a.kind === 'file'));
      assert.equal(voice.waveform.length, 48);
      assert.ok(voice.duration_ms >= 2000);

      const fetchFile = async (att, variant = '') => {
        const { url } = (await call(srv, 'GET', `/attachments/${att.id}/link${variant}`, { token })).json;
        return Buffer.from(await (await fetch(srv.url + url)).arrayBuffer());
      };
      const png = await fetchFile(photo);
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [photo.width, photo.height]);
      const idat = png.indexOf('IDAT');
      const raw = inflateSync(png.subarray(idat + 4, idat + 4 + png.readUInt32BE(idat - 4)));
      assert.equal(raw.length, (photo.width * 3 + 1) * photo.height);
      assert.equal((await fetchFile(photo, '?variant=thumb')).readUInt32BE(16), 160);
      const wav = await fetchFile(voice);
      assert.equal(wav.toString('ascii', 0, 4), 'RIFF');
      assert.equal(wav.toString('ascii', 8, 12), 'WAVE');
      assert.equal(wav.readUInt32LE(4), wav.length - 8);

      const sock = await openSocket(srv, token);
      await subscribe(sock, 'c-kv-general');
      const online = sock.frames.filter((f) => f.type === 'presence' && f.online).map((f) => f.user_id);
      assert.ok(online.includes('u-bob') && online.includes('u-vera') && !online.includes('u-gleb'));
      sock.close();
    } finally {
      await srv.close();
    }
  });

  test('the demo is the same on every start', () => {
    const strip = (doc) => doc.messages.map((m) => [m.id, m.channel_id, m.author_id, m.body, m.reply_to ?? null]);
    assert.deepEqual(strip(demoSeed()), strip(demoSeed()));
  });
});
