// The pinned message of a channel (shared) and the user's own mute and pin of a channel.
import { badRequest, jsonBody, sendEmpty } from '../http-util.js';
import { visibleChannel } from './channels.js';

export function register(router) {
  router.add('PUT', '/channels/:c/pin', setPinnedMessage);
  router.add('PUT', '/channels/:c/settings', setSettings);
}

function setPinnedMessage({ state, user, params, req, res }) {
  const channel = visibleChannel(state, user.id, params.c);
  const body = jsonBody(req);
  if (!('message_id' in body)) throw badRequest('"message_id" is required (null unpins)');
  const id = body.message_id;
  if (id !== null) {
    const msg = typeof id === 'string' ? state.messages.get(id) : null;
    if (!msg || msg.channel_id !== channel.id || msg.deleted_at !== null) throw badRequest('the message is not in this channel');
  }
  channel.pinned_message_id = id;
  sendEmpty(res, 204);
}

function setSettings({ state, user, params, req, res }) {
  const channel = visibleChannel(state, user.id, params.c);
  const body = jsonBody(req);
  const current = { ...state.settingsOf(user.id, channel.id) };
  let changed = false;
  for (const key of ['muted', 'pinned']) {
    if (!(key in body)) continue;
    if (typeof body[key] !== 'boolean') throw badRequest(`"${key}" must be a boolean`);
    current[key] = body[key];
    changed = true;
  }
  if (!changed) throw badRequest('give "muted" or "pinned"');
  if ('pinned' in body) current.pinned_at = body.pinned ? new Date().toISOString() : null;
  state.settings.set(`${user.id}\0${channel.id}`, current);
  sendEmpty(res, 204);
}
