// The server's whole world in memory: accounts, sessions, workspaces, channels with their
// messages, attachments and the smaller per-user records. Visibility rules live here so every
// route and the realtime hub apply the same ones.
import { IdSource } from './clock.js';

export class State {
  constructor() {
    this.ids = new IdSource();
    this.users = new Map();
    this.sessions = new Map();
    this.workspaces = new Map();
    this.channels = new Map();
    this.messages = new Map(); // message id -> message (its channel holds the order)
    this.reads = new Map(); // user \0 channel -> last read seq
    this.settings = new Map(); // user \0 channel -> { muted, pinned, pinned_at }
    this.reactions = new Map(); // message id -> [{ user_id, emoji }]
    this.attachments = new Map();
    this.blobs = new Map(); // sha256 hex -> Buffer
    this.uploads = new Map();
    this.notifications = [];
    this.pushDevices = new Map(); // user id -> Map(token -> platform)
    this.stickerPacks = new Map();
    this.stickers = new Map();
    this.favorites = new Map(); // user id -> [sticker id]
    this.emailCodes = new Map(); // e-mail -> pending code
  }

  newId(prefix) {
    return this.ids.make(prefix, (id) =>
      this.users.has(id) || this.sessions.has(id) || this.workspaces.has(id) || this.channels.has(id) ||
      this.messages.has(id) || this.attachments.has(id) || this.uploads.has(id) || this.stickers.has(id) ||
      this.stickerPacks.has(id) || this.notifications.some((n) => n.id === id));
  }

  userByEmail(email) {
    const wanted = email.trim().toLowerCase();
    for (const u of this.users.values()) if (u.email === wanted) return u;
    return null;
  }

  userByUsername(username) {
    const wanted = username.trim().toLowerCase();
    for (const u of this.users.values()) if (u.username === wanted) return u;
    return null;
  }

  workspacesOf(userId) {
    return [...this.workspaces.values()].filter((w) => w.members.has(userId));
  }

  canSeeChannel(userId, channel) {
    if (!channel) return false;
    if (channel.kind === 'dm') return channel.members.has(userId);
    if (channel.kind === 'thread') return this.canSeeChannel(userId, this.channels.get(channel.parent_channel_id));
    const ws = this.workspaces.get(channel.workspace_id);
    if (!ws || !ws.members.has(userId)) return false;
    return channel.kind !== 'private' || channel.members.has(userId);
  }

  canPost(userId, channel) {
    if (!this.canSeeChannel(userId, channel)) return false;
    if (channel.kind === 'dm' || channel.kind === 'thread') return true;
    const entry = channel.members.get(userId);
    if (entry) return entry.can_post;
    return channel.kind !== 'broadcast';
  }

  visibleChannels(userId) {
    return [...this.channels.values()].filter((c) => this.canSeeChannel(userId, c));
  }

  // Users who see each other's presence: fellow workspace members and direct-conversation peers.
  peersOf(userId) {
    const peers = new Set();
    for (const w of this.workspacesOf(userId)) for (const m of w.members.keys()) peers.add(m);
    for (const c of this.channels.values()) {
      if (c.kind === 'dm' && c.members.has(userId)) for (const m of c.members.keys()) peers.add(m);
    }
    peers.delete(userId);
    return peers;
  }

  commonWorkspaceNames(a, b) {
    return this.workspacesOf(a).filter((w) => w.members.has(b)).map((w) => w.name);
  }

  dmBetween(a, b) {
    for (const c of this.channels.values()) {
      if (c.kind === 'dm' && c.members.has(a) && c.members.has(b) && (a !== b || c.members.size === 1)) return c;
    }
    return null;
  }

  lastRead(userId, channelId) {
    return this.reads.get(`${userId}\0${channelId}`) ?? 0;
  }

  setLastRead(userId, channelId, seq) {
    this.reads.set(`${userId}\0${channelId}`, seq);
  }

  settingsOf(userId, channelId) {
    return this.settings.get(`${userId}\0${channelId}`) ?? { muted: false, pinned: false, pinned_at: null };
  }

  // The mention targets of a user in a channel: "@username" and the names of their roles.
  mentionNames(userId, channel) {
    const user = this.users.get(userId);
    const names = new Set([user.username]);
    const ws = this.workspaces.get(this.rootChannel(channel).workspace_id);
    const member = ws?.members.get(userId);
    for (const role of member?.roles ?? []) {
      const def = ws.roles.find((r) => r.name === role);
      if (def && def.mentionable_by !== 'nobody') names.add(role);
    }
    return names;
  }

  rootChannel(channel) {
    return channel.kind === 'thread' ? this.channels.get(channel.parent_channel_id) : channel;
  }

  userCanSeeAttachment(userId, att) {
    if (att.owner_id === userId) return true;
    if (att.message_id) {
      const msg = this.messages.get(att.message_id);
      return !!msg && this.canSeeChannel(userId, this.channels.get(msg.channel_id));
    }
    return false;
  }
}

// Adds a message at the channel's next sequence number.
export function appendMessage(state, channel, fields) {
  channel.seq += 1;
  const msg = {
    id: fields.id ?? state.newId('m-'),
    channel_id: channel.id,
    author_id: fields.author_id,
    client_msg_id: fields.client_msg_id,
    seq: channel.seq,
    body: fields.body,
    created_at: fields.created_at,
    edited_at: null,
    deleted_at: null,
    reply_to_id: fields.reply_to_id ?? null,
    forwarded_from: fields.forwarded_from ?? null,
    attachment_ids: fields.attachment_ids ?? [],
  };
  channel.order.push(msg);
  channel.byClientId.set(msg.client_msg_id, msg);
  state.messages.set(msg.id, msg);
  for (const attId of msg.attachment_ids) state.attachments.get(attId).message_id = msg.id;
  return msg;
}

// An edit or deletion gives the message the channel's next sequence number, so the change
// reaches clients through the same paging as new messages.
export function bumpMessage(channel, msg) {
  channel.seq += 1;
  msg.seq = channel.seq;
  const at = channel.order.indexOf(msg);
  if (at >= 0) channel.order.splice(at, 1);
  channel.order.push(msg);
}

export function newChannel(fields) {
  return {
    id: fields.id,
    workspace_id: fields.workspace_id ?? '',
    name: fields.name ?? '',
    kind: fields.kind,
    created_at: fields.created_at,
    created_by: fields.created_by ?? null,
    members: new Map(), // user id -> { can_post }
    parent_channel_id: fields.parent_channel_id ?? null,
    root_message_id: fields.root_message_id ?? null,
    pinned_message_id: null,
    seq: 0,
    order: [], // messages in ascending seq
    byClientId: new Map(),
  };
}
