// The user's notification list, marking it read, and push-device registrations.
import { badRequest, jsonBody, requireString, sendEmpty, sendJson } from '../http-util.js';
import { notificationJson } from '../views.js';

const MENTION_KINDS = ['mention', 'role_mention'];
const PLATFORMS = ['web', 'fcm'];

export function register(router) {
  router.add('GET', '/notifications', listNotifications);
  router.add('POST', '/notifications/read', markRead);
  router.add('POST', '/notifications/devices', registerDevice);
  router.add('DELETE', '/notifications/devices', unregisterDevice);
}

const own = (state, userId) => state.notifications.filter((n) => n.user_id === userId);
const unreadCount = (state, userId) => own(state, userId).filter((n) => n.read_at === null).length;

function listNotifications({ state, user, query, res }) {
  const onlyMentions = query.get('only') === 'mentions';
  const items = own(state, user.id).filter((n) => !onlyMentions || MENTION_KINDS.includes(n.kind)).reverse();
  sendJson(res, 200, { items: items.slice(0, 100).map(notificationJson), unread: unreadCount(state, user.id) });
}

function markRead({ state, user, req, res }) {
  const body = jsonBody(req);
  let chosen;
  if (Array.isArray(body.ids)) {
    if (body.ids.some((id) => typeof id !== 'string')) throw badRequest('"ids" must be a list of texts');
    const ids = new Set(body.ids);
    chosen = (n) => ids.has(n.id);
  } else if (typeof body.channel_id === 'string') {
    chosen = (n) => n.channel_id === body.channel_id;
  } else if (body.all === true) {
    chosen = () => true;
  } else {
    throw badRequest('give "ids", "channel_id" or "all": true');
  }
  const at = new Date().toISOString();
  for (const n of own(state, user.id)) if (n.read_at === null && chosen(n)) n.read_at = at;
  sendJson(res, 200, { unread: unreadCount(state, user.id) });
}

function registerDevice({ state, user, req, res }) {
  const body = jsonBody(req);
  const token = requireString(body, 'token', { max: 4096 });
  const platform = requireString(body, 'platform');
  if (!PLATFORMS.includes(platform)) throw badRequest('"platform" must be web or fcm');
  // A device token belongs to one account at a time: the latest to register it.
  for (const devices of state.pushDevices.values()) devices.delete(token);
  if (!state.pushDevices.has(user.id)) state.pushDevices.set(user.id, new Map());
  state.pushDevices.get(user.id).set(token, platform);
  sendEmpty(res, 204);
}

function unregisterDevice({ state, user, req, res }) {
  const token = requireString(jsonBody(req), 'token', { max: 4096 });
  state.pushDevices.get(user.id)?.delete(token);
  sendEmpty(res, 204);
}
