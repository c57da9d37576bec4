// The fake messenger server: one HTTP(S) listener on 127.0.0.1 that serves the REST API, the
// realtime WebSocket at /ws, the test-control API under /__test/ and, optionally, a built
// front end.
import { randomBytes } from 'node:crypto';
import http from 'node:http';
import https from 'node:https';
import { ApiError, sendError, sendJson } from './http-util.js';
import { ForcedReplies } from './forced.js';
import { RandomFaults } from './random-faults.js';
import { MessageBurst } from './burst.js';
import { RequestLog } from './request-log.js';
import { Router } from './router.js';
import { State } from './state.js';
import { TokenIssuer } from './tokens.js';
import { applySeed } from './seed.js';
import { DEFAULT_SEED } from './default-seed.js';
import { demoSeed } from './demo-seed.js';
import { RealtimeHub } from './realtime/hub.js';
import { StaticSite } from './static-site.js';
import { registerRoutes } from './routes/index.js';
import { Control } from './control.js';
import { touchSession } from './sessions.js';

const BODY_LIMIT = 9 * 1024 * 1024; // one 8 MiB upload chunk and some slack

export class FakeServer {
  constructor({ tokenLifetime = 900, demo = false, staticDir = null, tls = null } = {}) {
    this.tokens = new TokenIssuer(tokenLifetime);
    this.tokenLifetime = tokenLifetime;
    this.linkKey = randomBytes(32); // signs file URLs
    this.defaultSeed = demo ? 'demo' : 'default';
    this.log = new RequestLog();
    this.forced = new ForcedReplies();
    this.faults = new RandomFaults();
    this.burst = new MessageBurst();
    this.fixedEmailCode = null;
    this.mail = []; // codes "sent" by e-mail: { email, code, at }
    this.router = new Router();
    registerRoutes(this.router);
    this.site = staticDir ? new StaticSite(staticDir) : null;
    this.tls = tls;
    this.hub = new RealtimeHub(this);
    this.control = new Control(this);
    this.versionOverride = null;
    this.release = null;
    this.reset(this.defaultSeed);
  }

  // Replaces the whole state with a named seed ("default", "demo" or "empty").
  reset(seed = this.defaultSeed) {
    this.hub.dropAll();
    this.state = new State();
    if (seed === 'default') applySeed(this.state, DEFAULT_SEED);
    else if (seed === 'demo') applySeed(this.state, demoSeed());
    else if (seed !== 'empty') throw new Error(`unknown seed "${seed}"`);
  }

  async listen(port) {
    const handler = (req, res) => this.handle(req, res);
    this.http = this.tls ? https.createServer({ key: this.tls.key, cert: this.tls.cert }, handler) : http.createServer(handler);
    this.http.on('upgrade', (req, socket, head) => {
      try {
        this.hub.upgrade(req, socket, head);
      } catch (err) {
        process.stderr.write(`fake-server: ${err.stack ?? err}\n`);
        socket.destroy();
      }
    });
    this.http.on('clientError', (_err, socket) => socket.destroy());
    // Idle keep-alive connections stay open well past any client's own idle limit, so a client
    // never sends on a connection the server is just closing.
    this.http.keepAliveTimeout = 120000;
    await new Promise((resolve, reject) => {
      this.http.once('error', reject);
      this.http.listen(port, '127.0.0.1', resolve);
    });
    this.port = this.http.address().port;
    const scheme = this.tls ? 'https' : 'http';
    this.url = `${scheme}://127.0.0.1:${this.port}`;
    this.wsUrl = `${this.tls ? 'wss' : 'ws'}://127.0.0.1:${this.port}/ws`;
  }

  async close() {
    this.burst.stop();
    this.hub.dropAll();
    if (!this.http) return;
    this.http.closeAllConnections?.();
    await new Promise((resolve) => this.http.close(() => resolve()));
  }

  handle(req, res) {
    const chunks = [];
    let size = 0;
    let refused = false;
    req.on('data', (chunk) => {
      if (refused) return;
      size += chunk.length;
      if (size > BODY_LIMIT) {
        refused = true;
        sendError(res, new ApiError(413, 'request body too large'));
        req.resume();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => {
      if (refused) return;
      req.body = Buffer.concat(chunks);
      this.dispatch(req, res).catch((err) => this.fail(res, err));
    });
    req.on('error', () => res.destroy());
  }

  fail(res, err) {
    if (res.headersSent) {
      res.destroy();
      return;
    }
    if (err instanceof ApiError) {
      sendError(res, err);
      return;
    }
    process.stderr.write(`fake-server: ${err.stack ?? err}\n`);
    sendError(res, new ApiError(500, 'internal error'));
  }

  async dispatch(req, res) {
    let url;
    try {
      url = new URL(req.url, 'http://127.0.0.1');
    } catch {
      throw new ApiError(400, 'malformed request target');
    }
    const path = url.pathname;
    const isControl = path.startsWith('/__test/');
    if (!isControl) {
      this.log.add(req, req.body);
      const forced = this.forced.take(req.method, path) ?? this.faults.take();
      if (forced?.hang) return;
      if (forced) {
        sendForced(res, forced);
        return;
      }
    }
    const found = this.router.match(req.method, path);
    if (found?.route) {
      const ctx = { server: this, state: this.state, req, res, params: found.params, query: url.searchParams, url };
      if (found.route.auth) Object.assign(ctx, this.authenticate(req));
      await found.route.handler(ctx);
      return;
    }
    if (this.site && (req.method === 'GET' || req.method === 'HEAD') && !isControl) {
      if (await this.site.serve(req, res, path)) return;
    }
    if (found?.methods) throw new ApiError(405, 'method not allowed', { headers: { allow: found.methods.join(', ') } });
    throw new ApiError(404, 'not found', { code: 'not_found' });
  }

  // The user and session of a request's bearer token, or a 401.
  authenticate(req) {
    const m = /^Bearer (\S+)$/.exec(req.headers.authorization ?? '');
    const found = m ? this.sessionOfToken(m[1]) : null;
    if (!found) {
      throw new ApiError(401, 'unauthorized', { code: 'unauthorized', headers: { 'www-authenticate': 'Bearer' } });
    }
    touchSession(found.session);
    return found;
  }

  sessionOfToken(token) {
    const claims = this.tokens.verify(token);
    if (!claims) return null;
    const session = this.state.sessions.get(claims.sid);
    if (!session || session.revoked || session.token_gen !== claims.gen || session.user_id !== claims.sub) return null;
    const user = this.state.users.get(session.user_id);
    return user ? { user, session } : null;
  }
}

function sendForced(res, rule) {
  if (rule.body === null) {
    res.writeHead(rule.status, rule.headers);
    res.end();
    return;
  }
  sendJson(res, rule.status, rule.body, rule.headers);
}
