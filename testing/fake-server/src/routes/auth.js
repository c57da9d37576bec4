// Sign-in, registration, e-mail codes, token refresh and sign-out.
import { randomInt } from 'node:crypto';
import { ApiError, badRequest, conflict, jsonBody, optionalJsonBody, requireString, sendEmpty, sendJson } from '../http-util.js';
import { EMAIL_RE, USERNAME_RE, newUser, passwordMatches } from '../accounts.js';
import {
  REFRESH_COOKIE, authReply, cookieValue, createSession, isNativeClient, readDevice, refreshCookie, renewSession,
  revokeSession, sessionByRefreshToken,
} from '../sessions.js';

export function register(router) {
  router.add('POST', '/auth/register', registerAccount, { auth: false });
  router.add('POST', '/auth/verify-code', verifyCode, { auth: false });
  router.add('POST', '/auth/resend-code', resendCode, { auth: false });
  router.add('POST', '/auth/login', login, { auth: false });
  router.add('GET', '/auth/username-available', usernameAvailable, { auth: false });
  router.add('POST', '/auth/refresh', refresh, { auth: false });
  router.add('POST', '/auth/logout', logout, { auth: false });
}

// "Mails" a new code: the control API can fix the code and read what was sent.
function sendCode(server, email) {
  const code = server.fixedEmailCode ?? String(randomInt(0, 1000000)).padStart(6, '0');
  server.state.emailCodes.set(email, code);
  server.mail.push({ email, code, at: new Date().toISOString() });
  return code;
}

const unauthorized = (text) => new ApiError(401, text, { code: 'unauthorized' });

function registerAccount({ server, state, req, res }) {
  const body = jsonBody(req);
  const email = requireString(body, 'email', { max: 254 }).trim().toLowerCase();
  const username = requireString(body, 'username', { max: 64 }).trim().toLowerCase();
  const password = requireString(body, 'password', { allowEmpty: true, max: 1000 });
  if (!EMAIL_RE.test(email)) throw badRequest('email is not a valid address');
  if (!USERNAME_RE.test(username)) throw badRequest('username must be 3-32 characters: a-z, 0-9, _');
  if (password.length < 8) throw badRequest('password must have at least 8 characters');
  if (state.userByUsername(username)) throw conflict('username is taken', 'username_taken');
  if (state.userByEmail(email)) throw conflict('email is already registered', 'email_registered');
  const names = {};
  for (const key of ['first_name', 'last_name', 'middle_name']) {
    if (body[key] !== undefined) names[key] = requireString(body, key, { allowEmpty: true, max: 100 }).trim();
  }
  const user = newUser({ id: state.newId('u-'), email, username, password, ...names, verified: false, created_at: new Date().toISOString() });
  state.users.set(user.id, user);
  sendCode(server, email);
  sendJson(res, 201, { email });
}

function verifyCode({ server, state, req, res }) {
  const body = jsonBody(req);
  const email = requireString(body, 'email').trim().toLowerCase();
  const code = requireString(body, 'code', { max: 20 });
  const user = state.userByEmail(email);
  const expected = state.emailCodes.get(email);
  if (!user || expected === undefined || code !== expected) throw badRequest('the code is wrong or has expired');
  state.emailCodes.delete(email);
  user.verified = true;
  const session = createSession(server, user, req, readDevice(body.device));
  const reply = authReply(server, session, req);
  sendJson(res, 200, reply.body, reply.headers);
}

// Answers the same whether or not the address is known, so it tells nobody who has an account.
function resendCode({ server, state, req, res }) {
  const email = requireString(jsonBody(req), 'email').trim().toLowerCase();
  const user = state.userByEmail(email);
  if (user && !user.verified) sendCode(server, email);
  sendEmpty(res, 204);
}

function login({ server, state, req, res }) {
  const body = jsonBody(req);
  const email = requireString(body, 'email').trim().toLowerCase();
  const password = requireString(body, 'password', { allowEmpty: true, max: 1000 });
  const user = state.userByEmail(email);
  if (!user || !passwordMatches(user, password)) throw unauthorized('invalid email or password');
  if (!user.verified) throw new ApiError(403, 'email is not verified', { code: 'email_not_verified' });
  const session = createSession(server, user, req, readDevice(body.device));
  const reply = authReply(server, session, req);
  sendJson(res, 200, reply.body, reply.headers);
}

function usernameAvailable({ state, query, res }) {
  const username = (query.get('username') ?? '').trim().toLowerCase();
  if (!USERNAME_RE.test(username)) throw badRequest('username must be 3-32 characters: a-z, 0-9, _');
  sendJson(res, 200, { available: state.userByUsername(username) === null });
}

// Shell clients send their refresh token in the body; browsers carry it in the cookie.
function refreshTokenOf(req, body) {
  if (isNativeClient(req)) return typeof body.refresh_token === 'string' ? body.refresh_token : null;
  return cookieValue(req, REFRESH_COOKIE);
}

function refresh({ server, state, req, res }) {
  const body = optionalJsonBody(req);
  const session = sessionByRefreshToken(state, refreshTokenOf(req, body));
  if (!session) throw unauthorized('the session has ended');
  renewSession(session, req, readDevice(body.device));
  const reply = authReply(server, session, req);
  sendJson(res, 200, reply.body, reply.headers);
}

function logout({ server, state, req, res }) {
  const body = isNativeClient(req) ? optionalJsonBody(req) : {};
  const session = sessionByRefreshToken(state, refreshTokenOf(req, body));
  if (session) revokeSession(server, session);
  sendEmpty(res, 204, isNativeClient(req) ? {} : { 'set-cookie': refreshCookie('', server.tls !== null, 0) });
}
