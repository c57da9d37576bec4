// Shared helpers of the server's tests: a running server per test file, sign-in, and JSON calls.
import { startFakeServer } from '../src/index.js';

export const ALICE = { email: 'alice@example.test', password: 'alice-password', id: 'u-alice' };
export const BOB = { email: 'bob@example.test', password: 'bob-password', id: 'u-bob' };

export async function withServer(options = {}) {
  return startFakeServer({ port: 0, ...options });
}

export async function call(srv, method, path, { token, body, headers = {} } = {}) {
  const h = { ...headers };
  if (token) h.authorization = `Bearer ${token}`;
  let payload;
  if (body !== undefined) {
    h['content-type'] ??= 'application/json';
    payload = Buffer.isBuffer(body) ? body : JSON.stringify(body);
  }
  const res = await fetch(`${srv.url}${path}`, { method, headers: h, body: payload });
  const text = await res.text();
  let json = null;
  try {
    json = text ? JSON.parse(text) : null;
  } catch {
    json = null;
  }
  return { status: res.status, headers: res.headers, text, json };
}

export async function signIn(srv, who, { native = true } = {}) {
  const res = await call(srv, 'POST', '/auth/login', {
    body: { email: who.email, password: who.password, device: { platform: 'linux' } },
    headers: native ? { 'x-quelt-client': 'native' } : {},
  });
  if (res.status !== 200) throw new Error(`sign-in failed: ${res.status} ${res.text}`);
  return res.json;
}

export const claimsOf = (token) => JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'));
