// Sign-in sessions: each holds a refresh token and the device that signed in. Shell clients
// (header "x-quelt-client: native") get the refresh token in the reply body; browsers get it
// as an HttpOnly cookie only, and their refresh and sign-out calls find the session by it.
import { newRefreshToken } from './tokens.js';
import { signedInUserJson } from './views.js';

export const REFRESH_COOKIE = 'quelt_refresh';
export const INACTIVE_TTL_DAYS = 30;
const DAY_MS = 86400000;

export const isNativeClient = (req) => req.headers['x-quelt-client'] === 'native';

const DEVICE_TEXTS = ['platform', 'device_name', 'os_name', 'os_version', 'app_version', 'app_commit'];

// Keeps the known device texts and the flat details of a device report; drops the rest.
export function readDevice(value) {
  const device = {};
  if (!value || typeof value !== 'object' || Array.isArray(value)) return device;
  for (const key of DEVICE_TEXTS) if (typeof value[key] === 'string' && value[key].trim()) device[key] = value[key].trim().slice(0, 200);
  if (value.details && typeof value.details === 'object' && !Array.isArray(value.details)) {
    device.details = {};
    for (const [k, v] of Object.entries(value.details)) {
      if (['string', 'number', 'boolean'].includes(typeof v)) device.details[k] = v;
    }
  }
  return device;
}

export function createSession(server, user, req, device) {
  const now = new Date();
  const session = {
    id: server.state.newId('s-'),
    user_id: user.id,
    refresh_token: newRefreshToken(),
    token_gen: 0,
    revoked: false,
    client_kind: isNativeClient(req) ? 'native' : 'web',
    device,
    user_agent: req.headers['user-agent'] ?? null,
    ip: req.socket.remoteAddress ?? null,
    created_at: now.toISOString(),
    last_used_at: now.toISOString(),
    expires_at: new Date(now.getTime() + INACTIVE_TTL_DAYS * DAY_MS).toISOString(),
  };
  server.state.sessions.set(session.id, session);
  return session;
}

export function sessionByRefreshToken(state, token) {
  if (typeof token !== 'string' || token === '') return null;
  for (const s of state.sessions.values()) {
    if (s.refresh_token === token && !s.revoked && Date.parse(s.expires_at) > Date.now()) return s;
  }
  return null;
}

// Each use pushes the end of an idle session further out.
export function touchSession(session) {
  const now = new Date();
  session.last_used_at = now.toISOString();
  session.expires_at = new Date(now.getTime() + INACTIVE_TTL_DAYS * DAY_MS).toISOString();
}

// A new refresh token on every refresh: an old one cannot be used twice.
export function renewSession(session, req, device) {
  session.refresh_token = newRefreshToken();
  touchSession(session);
  if (Object.keys(device).length) session.device = device;
  session.ip = req.socket.remoteAddress ?? session.ip;
}

// The AuthResponse body, and the cookie header for browser clients.
export function authReply(server, session, req) {
  const user = server.state.users.get(session.user_id);
  const body = { token: server.tokens.issue(session), user: signedInUserJson(user), expires_in: server.tokenLifetime };
  const headers = {};
  if (isNativeClient(req)) body.refresh_token = session.refresh_token;
  else headers['set-cookie'] = refreshCookie(session.refresh_token, server.tls !== null);
  return { body, headers };
}

export function refreshCookie(value, secure, maxAgeSecs = INACTIVE_TTL_DAYS * 86400) {
  return `${REFRESH_COOKIE}=${value}; Path=/auth; HttpOnly; SameSite=Strict; Max-Age=${maxAgeSecs}${secure ? '; Secure' : ''}`;
}

export function cookieValue(req, name) {
  for (const part of (req.headers.cookie ?? '').split(';')) {
    const [k, ...v] = part.trim().split('=');
    if (k === name) return v.join('=');
  }
  return null;
}

// Ends a session: its tokens stop working, its sockets are told and closed, and the user's
// other sockets learn of it (the sessions screen reloads on that).
export function revokeSession(server, session) {
  session.revoked = true;
  server.hub.toUser(session.user_id, { type: 'session_revoked', session_id: session.id });
  server.hub.closeSession(session.id);
}
