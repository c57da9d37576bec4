// The signed-in user's profile, picture and sessions; other people's pictures; user search.
import { ApiError, badRequest, jsonBody, notFound, sendBytes, sendEmpty, sendJson } from '../http-util.js';
import { INACTIVE_TTL_DAYS, revokeSession } from '../sessions.js';
import { accountSessionJson, personJson, profileJson } from '../views.js';

const PRESENCE_MODES = ['online', 'dnd', 'away'];
const AVATAR_TYPES = ['image/png', 'image/jpeg'];
const AVATAR_MAX = 5 * 1024 * 1024;

export function register(router) {
  router.add('GET', '/users/me', getMe);
  router.add('PATCH', '/users/me', updateMe);
  router.add('PUT', '/users/me/avatar', uploadAvatar);
  router.add('DELETE', '/users/me/avatar', deleteAvatar);
  router.add('GET', '/users/me/sessions', listSessions);
  router.add('DELETE', '/users/me/sessions', terminateOthers);
  router.add('DELETE', '/users/me/sessions/:id', terminateOne);
  router.add('GET', '/users/search', searchUsers);
  router.add('GET', '/users/:id/avatar', avatarImage, { auth: false });
}

// A status whose time has passed is gone when next read.
function clearExpiredStatus(user) {
  if (user.status_expires_at && Date.parse(user.status_expires_at) <= Date.now()) {
    Object.assign(user, { status_emoji: null, status_text: null, status_expires_at: null });
  }
}

function getMe({ user, res }) {
  clearExpiredStatus(user);
  sendJson(res, 200, profileJson(user));
}

function updateMe({ server, user, req, res }) {
  const body = jsonBody(req);
  if ('presence_mode' in body) {
    if (!PRESENCE_MODES.includes(body.presence_mode)) throw badRequest('"presence_mode" must be online, dnd or away');
    user.presence_mode = body.presence_mode;
    server.hub.toPeers(user.id, {
      type: 'presence', user_id: user.id, online: server.hub.isOnline(user.id), presence_mode: user.presence_mode, last_seen_at: user.last_seen_at,
    });
  } else if (body.clear_status === true) {
    Object.assign(user, { status_emoji: null, status_text: null, status_expires_at: null });
  } else if ('status_text' in body) {
    const text = body.status_text;
    const emoji = body.status_emoji ?? null;
    const expires = body.status_expires_at ?? null;
    if (typeof text !== 'string' || text.length > 120) throw badRequest('"status_text" must be a text of at most 120 characters');
    if (emoji !== null && (typeof emoji !== 'string' || [...emoji].length > 8)) throw badRequest('"status_emoji" must be a short text');
    if (expires !== null && (typeof expires !== 'string' || Number.isNaN(Date.parse(expires)))) throw badRequest('"status_expires_at" must be a time');
    Object.assign(user, { status_emoji: emoji, status_text: text, status_expires_at: expires });
  } else {
    throw badRequest('nothing to change');
  }
  clearExpiredStatus(user);
  sendJson(res, 200, profileJson(user));
}

function uploadAvatar({ user, req, res }) {
  const mime = (req.headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();
  if (!AVATAR_TYPES.includes(mime)) throw new ApiError(415, 'the picture must be PNG or JPEG');
  if (req.body.length === 0) throw badRequest('the picture is empty');
  if (req.body.length > AVATAR_MAX) throw new ApiError(413, 'the picture is larger than 5 MB');
  user.avatar = { mime, bytes: req.body };
  user.avatar_version += 1;
  sendEmpty(res, 204);
}

function deleteAvatar({ user, res }) {
  user.avatar = null;
  user.avatar_version += 1;
  sendEmpty(res, 204);
}

function avatarImage({ state, params, res }) {
  const user = state.users.get(params.id);
  if (!user?.avatar) throw notFound('no picture');
  sendBytes(res, 200, user.avatar.bytes, user.avatar.mime, { 'cache-control': 'private, max-age=60' });
}

const liveSessions = (state, userId) =>
  [...state.sessions.values()].filter((s) => s.user_id === userId && !s.revoked && Date.parse(s.expires_at) > Date.now());

function listSessions({ state, user, session, res }) {
  const sessions = liveSessions(state, user.id).sort((a, b) => b.last_used_at.localeCompare(a.last_used_at));
  sendJson(res, 200, { sessions: sessions.map((s) => accountSessionJson(s, session.id)), inactive_ttl_days: INACTIVE_TTL_DAYS });
}

function terminateOne({ server, state, user, params, res }) {
  const target = state.sessions.get(params.id);
  if (!target || target.user_id !== user.id || target.revoked) throw notFound('no such session');
  revokeSession(server, target);
  sendEmpty(res, 204);
}

function terminateOthers({ server, state, user, session, res }) {
  const others = liveSessions(state, user.id).filter((s) => s.id !== session.id);
  for (const s of others) revokeSession(server, s);
  sendJson(res, 200, { terminated: others.length });
}

function searchUsers({ state, user, query, res }) {
  const q = (query.get('q') ?? '').trim().toLowerCase().replace(/^@/, '');
  if (q === '') {
    sendJson(res, 200, []);
    return;
  }
  const hits = [...state.users.values()].filter(
    (u) => u.id !== user.id && u.verified && [u.username, u.first_name, u.last_name].some((t) => t.toLowerCase().includes(q)),
  );
  sendJson(res, 200, hits.slice(0, 20).map((u) => personJson(state, user.id, u)));
}
