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

// A realtime client that keeps every frame it receives and can wait for one.
export async function openSocket(srv, token, options = {}) {
  const { default: WebSocket } = await import('ws');
  const ws = new WebSocket(`${srv.wsUrl}?token=${encodeURIComponent(token)}`, options);
  const frames = [];
  const waiters = [];
  ws.on('message', (data) => {
    const frame = JSON.parse(data.toString('utf8'));
    frames.push(frame);
    for (const w of [...waiters]) {
      if (w.match(frame)) {
        waiters.splice(waiters.indexOf(w), 1);
        w.resolve(frame);
      }
    }
  });
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('unexpected-response', (_req, res) => reject(new Error(`upgrade refused: ${res.statusCode}`)));
    ws.once('error', reject);
  });
  const matcher = (m) => (typeof m === 'string' ? (f) => f.type === m : m);
  return {
    ws,
    frames,
    send: (frame) => ws.send(typeof frame === 'string' ? frame : JSON.stringify(frame)),
    // Resolves with the first frame (already received or still to come) that matches.
    next(match, timeoutMs = 2000) {
      const fn = matcher(match);
      const seen = frames.find(fn);
      if (seen) {
        frames.splice(frames.indexOf(seen), 1);
        return Promise.resolve(seen);
      }
      return new Promise((resolve, reject) => {
        const w = { match: fn, resolve: (f) => { clearTimeout(timer); frames.splice(frames.indexOf(f), 1); resolve(f); } };
        const timer = setTimeout(() => {
          waiters.splice(waiters.indexOf(w), 1);
          reject(new Error(`no frame matched within ${timeoutMs} ms; got ${JSON.stringify(frames)}`));
        }, timeoutMs);
        waiters.push(w);
      });
    },
    // Lets pending frames arrive, then tells whether one matches.
    async has(match, settleMs = 100) {
      await new Promise((r) => setTimeout(r, settleMs));
      return frames.some(matcher(match));
    },
    closed: () => new Promise((resolve) => (ws.readyState === ws.CLOSED ? resolve() : ws.once('close', (code) => resolve(code)))),
    close: () => ws.terminate(),
  };
}

// Subscribes the channels and waits until the server has taken the subscriptions in: the
// server answers frames in order, so the error frame for a probe comes after all of them.
export async function subscribe(sock, ...channelIds) {
  for (const id of channelIds) sock.send({ type: 'subscribe', channel_id: id });
  sock.send({ type: 'activity', watching: true });
  sock.send({ type: 'probe' });
  await sock.next((f) => f.type === 'error' && f.message.includes('"probe"'));
}
