// Seeding: a declarative description of users, workspaces, channels, conversations, threads,
// messages, read positions and sticker packs, applied to a State. The default seed, the demo
// data and the control API's seed call all go through applySeed.
import { newUser } from './accounts.js';
import { createAttachment } from './blobs.js';
import { appendMessage, newChannel } from './state.js';
import { displayName } from './views.js';
import { discPng, gradientPng } from './media/png.js';
import { toneWav } from './media/wav.js';

const SEED_EPOCH = Date.parse('2026-01-05T09:00:00Z');

const bytesOf = (a) => a.bytes ?? Buffer.from(a.base64 ?? '', 'base64');
const imageOf = (img) => (img ? { mime: img.mime ?? 'image/png', bytes: bytesOf(img) } : null);

export function applySeed(state, doc) {
  for (const u of doc.users ?? []) {
    if (state.users.has(u.id) || state.userByEmail(u.email) || state.userByUsername(u.username)) {
      throw new Error(`seed: user ${u.id} clashes with an existing user`);
    }
    state.users.set(u.id, newUser({ ...u, avatar: imageOf(u.avatar), created_at: new Date(SEED_EPOCH).toISOString() }));
  }
  for (const w of doc.workspaces ?? []) seedWorkspace(state, w);
  for (const c of doc.channels ?? []) seedChannel(state, c);
  for (const d of doc.dms ?? []) seedDm(state, d);
  for (const p of doc.sticker_packs ?? []) seedStickerPack(state, p);
  const seededThreads = new Set((doc.threads ?? []).map((t) => t.id));
  const messages = doc.messages ?? [];
  // Threads hang off messages, so roots are written before the threads that answer them.
  for (const m of messages) if (!seededThreads.has(m.channel_id)) seedMessage(state, m);
  for (const t of doc.threads ?? []) seedThread(state, t);
  for (const m of messages) if (seededThreads.has(m.channel_id)) seedMessage(state, m);
  for (const r of doc.reads ?? []) state.setLastRead(r.user_id, r.channel_id, r.last_read_seq);
}

function requireUser(state, id) {
  if (!state.users.has(id)) throw new Error(`seed: unknown user ${id}`);
  return id;
}

function requireChannel(state, id) {
  const c = state.channels.get(id);
  if (!c) throw new Error(`seed: unknown channel ${id}`);
  return c;
}

function seedWorkspace(state, w) {
  if (state.workspaces.has(w.id)) throw new Error(`seed: workspace ${w.id} exists`);
  const members = new Map();
  for (const id of w.members ?? []) {
    members.set(requireUser(state, id), { role: id === w.owner ? 'owner' : 'member', roles: [] });
  }
  if (w.owner) members.set(requireUser(state, w.owner), { role: 'owner', roles: [] });
  const roles = [];
  for (const r of w.roles ?? []) {
    roles.push({ name: r.name, mentionable_by: r.mentionable_by ?? 'everyone' });
    for (const id of r.members ?? []) members.get(id)?.roles.push(r.name);
  }
  state.workspaces.set(w.id, {
    id: w.id,
    name: w.name,
    slug: w.slug ?? w.id,
    color: w.color ?? null,
    logo: imageOf(w.logo),
    owner_id: w.owner ?? null,
    members,
    roles,
    created_at: new Date(SEED_EPOCH).toISOString(),
  });
}

function seedChannel(state, c) {
  if (state.channels.has(c.id)) throw new Error(`seed: channel ${c.id} exists`);
  if (!state.workspaces.has(c.workspace_id)) throw new Error(`seed: unknown workspace ${c.workspace_id}`);
  const channel = newChannel({ ...c, kind: c.kind ?? 'standard', created_at: new Date(SEED_EPOCH).toISOString() });
  for (const id of c.members ?? []) channel.members.set(requireUser(state, id), { can_post: c.kind !== 'broadcast' });
  for (const id of c.posters ?? []) channel.members.set(requireUser(state, id), { can_post: true });
  state.channels.set(channel.id, channel);
}

function seedDm(state, d) {
  if (state.channels.has(d.id)) throw new Error(`seed: channel ${d.id} exists`);
  const channel = newChannel({ id: d.id, kind: 'dm', created_at: new Date(SEED_EPOCH).toISOString() });
  for (const id of d.members) channel.members.set(requireUser(state, id), { can_post: true });
  state.channels.set(channel.id, channel);
}

function seedThread(state, t) {
  const parent = requireChannel(state, t.parent_channel_id);
  const root = state.messages.get(t.root_message_id);
  if (!root || root.channel_id !== parent.id) throw new Error(`seed: thread ${t.id} has no root in its channel`);
  const channel = newChannel({
    id: t.id,
    workspace_id: parent.workspace_id,
    name: t.name ?? root.body.slice(0, 40),
    kind: 'thread',
    parent_channel_id: parent.id,
    root_message_id: root.id,
    created_at: root.created_at,
  });
  state.channels.set(channel.id, channel);
}

function seedStickerPack(state, p) {
  const pack = { id: p.id, workspace_id: p.workspace_id, title: p.title, sticker_ids: [] };
  for (const s of p.stickers ?? []) {
    const image = s.image ? imageOf(s.image) : { mime: 'image/png', bytes: discPng(128, s.color ?? '#f5a623') };
    state.stickers.set(s.id, { id: s.id, emoji: s.emoji ?? null, pack_id: p.id, ...image });
    pack.sticker_ids.push(s.id);
  }
  state.stickerPacks.set(pack.id, pack);
}

// A photo or voice note seeded without content gets a made one: a picture, or a clip with its
// length and level samples (unless the seed names them).
function withGeneratedContent(a) {
  if (a.bytes || a.base64) return { ...a, bytes: bytesOf(a) };
  if (a.kind === 'photo') return { ...a, bytes: gradientPng(a.width ?? 320, a.height ?? 240, '#3b5bdb', '#f783ac') };
  if (a.kind === 'voice') {
    const clip = toneWav(a.duration_ms ?? 3000, 220);
    return { ...a, bytes: clip.bytes, duration_ms: clip.durationMs, waveform: a.waveform ?? clip.waveform };
  }
  return { ...a, bytes: bytesOf(a) };
}

function seedMessage(state, m) {
  const channel = requireChannel(state, m.channel_id);
  const author = state.users.get(requireUser(state, m.author_id));
  const n = channel.seq + 1;
  const created_at = m.created_at ?? new Date(SEED_EPOCH + state.messages.size * 60000).toISOString();
  let forwarded_from = null;
  if (m.forward_of) {
    const origin = state.messages.get(m.forward_of);
    if (!origin) throw new Error(`seed: unknown forwarded message ${m.forward_of}`);
    const originAuthor = state.users.get(origin.author_id);
    forwarded_from = { message_id: origin.id, author_id: origin.author_id, author_name: displayName(originAuthor), created_at: origin.created_at };
  }
  if (m.reply_to && !state.messages.has(m.reply_to)) throw new Error(`seed: unknown replied message ${m.reply_to}`);
  const attachment_ids = (m.attachments ?? []).map((a) =>
    createAttachment(state, {
      ...withGeneratedContent(a),
      thumb_bytes: a.thumb_base64 ? Buffer.from(a.thumb_base64, 'base64') : a.thumb_bytes,
      owner_id: author.id,
      channel_id: channel.id,
    }).id,
  );
  const msg = appendMessage(state, channel, {
    id: m.id,
    author_id: author.id,
    client_msg_id: m.client_msg_id ?? `seed:${channel.id}:${n}`,
    body: m.body ?? '',
    created_at,
    reply_to_id: m.reply_to ?? null,
    forwarded_from,
    attachment_ids,
  });
  for (const r of m.reactions ?? []) {
    const list = state.reactions.get(msg.id) ?? [];
    list.push({ user_id: requireUser(state, r.user_id), emoji: r.emoji });
    state.reactions.set(msg.id, list);
  }
}
