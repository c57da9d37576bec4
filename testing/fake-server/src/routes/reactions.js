// Reactions: posting one toggles it (a second post of the same emoji takes it back); the
// change reaches the channel as a "reaction" frame.
import { badRequest, jsonBody, notFound, requireString, sendJson } from '../http-util.js';
import { visibleChannel } from './channels.js';

export function register(router) {
  router.add('POST', '/channels/:c/messages/:m/reactions', postReaction);
  router.add('GET', '/channels/:c/reactions', listReactions);
}

function postReaction({ server, state, user, params, req, res }) {
  const channel = visibleChannel(state, user.id, params.c);
  const msg = state.messages.get(params.m);
  if (!msg || msg.channel_id !== channel.id || msg.deleted_at !== null) throw notFound('no such message');
  const emoji = requireString(jsonBody(req), 'emoji', { max: 32 });
  if (/\s/.test(emoji)) throw badRequest('"emoji" must be one emoji');
  const list = state.reactions.get(msg.id) ?? [];
  const at = list.findIndex((r) => r.user_id === user.id && r.emoji === emoji);
  const added = at < 0;
  if (added) list.push({ user_id: user.id, emoji });
  else list.splice(at, 1);
  state.reactions.set(msg.id, list);
  server.hub.toChannel(channel, { type: 'reaction', channel_id: channel.id, message_id: msg.id, user_id: user.id, emoji, added });
  sendJson(res, 200, { message_id: msg.id, emoji, added });
}

function listReactions({ state, user, params, res }) {
  const channel = visibleChannel(state, user.id, params.c);
  const out = [];
  for (const msg of channel.order) {
    for (const r of state.reactions.get(msg.id) ?? []) out.push({ message_id: msg.id, user_id: r.user_id, emoji: r.emoji });
  }
  sendJson(res, 200, out);
}
