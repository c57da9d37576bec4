// Posting, editing and deleting messages, with the frames and notifications each one causes.
// The REST routes, the realtime socket and the control API all go through here.
import { ApiError, badRequest, conflict, forbidden, notFound } from './http-util.js';
import { createAttachment } from './blobs.js';
import { appendMessage, bumpMessage } from './state.js';
import { displayName, messageFrame, notificationJson, threadReplyFrame } from './views.js';

const BODY_MAX = 16000;
const MENTION_RE = /@([\p{L}\p{N}_]+)/gu;

const mentionedNames = (body) => new Set([...body.matchAll(MENTION_RE)].map((m) => m[1].toLowerCase()));

export function mentionsUser(state, userId, channel, msg) {
  if (msg.author_id === userId || msg.deleted_at !== null) return false;
  const names = mentionedNames(msg.body);
  if (names.size === 0) return false;
  for (const n of state.mentionNames(userId, channel)) if (names.has(n.toLowerCase())) return true;
  return false;
}

// Checks the JSON body of a send and gives the request it describes.
export function readNewMessage(body) {
  const strOrNull = (key) => {
    const v = body[key];
    if (v === undefined || v === null) return null;
    if (typeof v !== 'string' || v === '') throw badRequest(`"${key}" must be a non-empty string or null`);
    return v;
  };
  if (typeof body.client_msg_id !== 'string' || body.client_msg_id === '' || body.client_msg_id.length > 200) {
    throw badRequest('"client_msg_id" must be a non-empty string');
  }
  if (typeof body.body !== 'string' || body.body.length > BODY_MAX) throw badRequest('"body" must be a string');
  const ids = body.attachment_ids ?? [];
  if (!Array.isArray(ids) || ids.some((id) => typeof id !== 'string') || ids.length > 20) {
    throw badRequest('"attachment_ids" must be a list of strings');
  }
  return {
    client_msg_id: body.client_msg_id,
    body: body.body,
    reply_to_message_id: strOrNull('reply_to_message_id'),
    forward_of_message_id: strOrNull('forward_of_message_id'),
    attachment_ids: [...new Set(ids)],
    sticker_id: strOrNull('sticker_id'),
  };
}

// Gives { message, replayed }: a repeated client_msg_id of the same author gives back the
// stored copy and changes nothing, so a retried send never makes a second message.
export function postMessage(server, authorId, channel, request) {
  const state = server.state;
  const existing = channel.byClientId.get(request.client_msg_id);
  if (existing) {
    if (existing.author_id !== authorId) throw conflict('client_msg_id is taken in this channel');
    return { message: existing, replayed: true };
  }
  if (!state.canSeeChannel(authorId, channel)) throw notFound('no such channel');
  if (!state.canPost(authorId, channel)) throw new ApiError(403, 'you cannot post in this channel', { code: 'read_only' });

  if (request.reply_to_message_id) {
    const target = state.messages.get(request.reply_to_message_id);
    const inPlace = target && (target.channel_id === channel.id || target.id === channel.root_message_id);
    if (!inPlace) throw badRequest('the replied message is not in this channel');
  }
  let forwarded_from = null;
  if (request.forward_of_message_id) {
    const origin = state.messages.get(request.forward_of_message_id);
    if (!origin || origin.deleted_at !== null || !state.canSeeChannel(authorId, state.channels.get(origin.channel_id))) {
      throw badRequest('the forwarded message cannot be read');
    }
    forwarded_from = origin.forwarded_from ?? {
      message_id: origin.id,
      author_id: origin.author_id,
      author_name: displayName(state.users.get(origin.author_id)),
      created_at: origin.created_at,
    };
  }
  const attachment_ids = request.attachment_ids.map((id) => {
    const att = state.attachments.get(id);
    if (!att || att.owner_id !== authorId || att.message_id !== null) throw badRequest(`attachment ${id} cannot be attached`);
    return id;
  });
  if (request.sticker_id) {
    const sticker = state.stickers.get(request.sticker_id);
    if (!sticker) throw badRequest('no such sticker');
    const att = createAttachment(state, {
      kind: 'sticker', filename: `${sticker.id}.png`, mime: sticker.mime, bytes: sticker.bytes, owner_id: authorId, channel_id: channel.id,
    });
    attachment_ids.push(att.id);
  }
  if (request.body.trim() === '' && attachment_ids.length === 0 && !forwarded_from) throw badRequest('the message is empty');

  const message = appendMessage(state, channel, {
    author_id: authorId,
    client_msg_id: request.client_msg_id,
    body: request.body,
    created_at: new Date().toISOString(),
    reply_to_id: request.reply_to_message_id,
    forwarded_from,
    attachment_ids,
  });
  announce(server, channel, message);
  return { message, replayed: false };
}

function announce(server, channel, message) {
  const { state, hub } = server;
  hub.toChannel(channel, messageFrame(state, message));
  hub.toUser(message.author_id, {
    type: 'ack', client_msg_id: message.client_msg_id, message_id: message.id, channel_id: channel.id, seq: message.seq,
  });
  if (channel.kind === 'thread') {
    const parent = state.channels.get(channel.parent_channel_id);
    hub.toChannels([parent, channel], threadReplyFrame(state, channel));
  }
  for (const [userId, kind] of recipients(state, channel, message)) notify(server, userId, kind, channel, message);
}

// Who is told about a new message, and as what: a direct message, a mention of the person,
// a mention of one of their roles, or a reply in a thread they started.
function recipients(state, channel, message) {
  const out = new Map();
  const author = message.author_id;
  if (channel.kind === 'dm') for (const id of channel.members.keys()) if (id !== author) out.set(id, 'dm');
  const names = mentionedNames(message.body);
  if (names.size && channel.kind !== 'dm') {
    const ws = state.workspaces.get(state.rootChannel(channel).workspace_id);
    for (const [id, member] of ws?.members ?? []) {
      if (id === author || out.has(id) || !state.canSeeChannel(id, channel)) continue;
      if (names.has(state.users.get(id).username)) out.set(id, 'mention');
      else if (member.roles.some((r) => names.has(r.toLowerCase()) && ws.roles.find((x) => x.name === r)?.mentionable_by !== 'nobody')) {
        out.set(id, 'role_mention');
      }
    }
  }
  if (channel.kind === 'thread') {
    const root = state.messages.get(channel.root_message_id);
    if (root && root.author_id !== author && !out.has(root.author_id)) out.set(root.author_id, 'thread_reply');
  }
  return out;
}

function notify(server, userId, kind, channel, message) {
  const item = {
    id: server.state.newId('n-'),
    user_id: userId,
    kind,
    channel_id: channel.id,
    message_id: message.id,
    author_username: server.state.users.get(message.author_id).username,
    body: message.body,
    created_at: message.created_at,
    read_at: null,
  };
  server.state.notifications.push(item);
  server.hub.toUser(userId, { type: 'notification', ...notificationJson(item) });
  return item;
}

function ownMessage(state, userId, messageId) {
  const msg = state.messages.get(messageId);
  const channel = msg && state.channels.get(msg.channel_id);
  if (!msg || !state.canSeeChannel(userId, channel)) throw notFound('no such message');
  if (msg.author_id !== userId) throw forbidden('only the author can change a message');
  if (msg.deleted_at !== null) throw conflict('the message is deleted', 'deleted');
  return { msg, channel };
}

export function editMessage(server, userId, messageId, body) {
  if (body.trim() === '' || body.length > BODY_MAX) throw badRequest('"body" must be a non-empty text');
  const { msg, channel } = ownMessage(server.state, userId, messageId);
  msg.body = body;
  msg.edited_at = new Date().toISOString();
  bumpMessage(channel, msg);
  server.hub.toChannel(channel, {
    type: 'message_edited', message_id: msg.id, channel_id: channel.id, seq: msg.seq, body: msg.body, edited_at: msg.edited_at,
  });
  return msg;
}

export function deleteMessage(server, userId, messageId) {
  const { msg, channel } = ownMessage(server.state, userId, messageId);
  msg.deleted_at = new Date().toISOString();
  bumpMessage(channel, msg);
  server.hub.toChannel(channel, { type: 'message_deleted', message_id: msg.id, channel_id: channel.id, seq: msg.seq });
  return msg;
}
