// The test-control operations. The /__test/ routes and the JS API (startFakeServer's result)
// both call these, so tests can drive the server either way.
import { ApiError, badRequest, notFound } from './http-util.js';
import { applySeed } from './seed.js';
import { postMessage, readNewMessage } from './messaging.js';
import { revokeSession } from './sessions.js';
import { attachmentJson } from './views.js';

const SEEDS = ['default', 'demo', 'empty'];
const ATTACHMENT_FIELDS = ['kind', 'status', 'width', 'height', 'duration_ms', 'waveform', 'thumb', 'failed_reason'];

export class Control {
  constructor(server) {
    this.server = server;
  }

  reset(seed = this.server.defaultSeed) {
    if (!SEEDS.includes(seed)) throw badRequest('"seed" must be default, demo or empty');
    this.server.reset(seed);
    this.server.forced.clear();
    this.server.faults.clear();
    this.server.burst.stop();
    this.server.log.clear();
    this.server.mail = [];
    this.server.fixedEmailCode = null;
    this.server.versionOverride = null;
    this.server.release = null;
  }

  seed(doc) {
    try {
      applySeed(this.server.state, doc);
    } catch (err) {
      throw badRequest(err.message);
    }
  }

  // Sends a frame to every socket of a user, or to the sockets subscribed to a channel.
  injectFrame({ user_id = null, channel_id = null, frame }) {
    if (!frame || typeof frame !== 'object') throw badRequest('"frame" must be a JSON object');
    if (user_id) return this.server.hub.toUser(user_id, frame);
    const channel = this.server.state.channels.get(channel_id);
    if (!channel) throw notFound('no such channel');
    return this.server.hub.toChannel(channel, frame);
  }

  dropSockets(userId) {
    return this.server.hub.dropUser(userId);
  }

  sessions(userId = null) {
    return [...this.server.state.sessions.values()]
      .filter((s) => userId === null || s.user_id === userId)
      .map((s) => ({ id: s.id, user_id: s.user_id, client_kind: s.client_kind, revoked: s.revoked, created_at: s.created_at }));
  }

  session(sid) {
    const s = this.server.state.sessions.get(sid);
    if (!s) throw notFound('no such session');
    return s;
  }

  // The session's access tokens stop working; its refresh token still gets new ones.
  expireSession(sid) {
    this.session(sid).token_gen += 1;
  }

  revokeSession(sid) {
    revokeSession(this.server, this.session(sid));
  }

  forceNext(rule) {
    try {
      return this.server.forced.add(rule);
    } catch (err) {
      throw badRequest(err.message);
    }
  }

  // A share of the REST requests answered with a random one of `statuses`; null stops it.
  setFaults(rule) {
    if (rule === null) {
      this.server.faults.clear();
      return;
    }
    try {
      this.server.faults.set(rule);
    } catch (err) {
      throw badRequest(err.message);
    }
  }

  faults() {
    return this.server.faults.summary();
  }

  // Posts `rate` messages a second as the user for `seconds`, "burst 0", "burst 1", ...
  startBurst({ user_id, channel_id, rate, seconds }) {
    const state = this.server.state;
    const channel = state.channels.get(channel_id);
    if (!state.users.has(user_id) || !channel) throw notFound('no such user or channel');
    try {
      this.server.burst.start({ rate, seconds }, (i) => this.postMessage({ user_id, channel_id, body: `burst ${i}` }));
    } catch (err) {
      throw badRequest(err.message);
    }
    return this.server.burst.status();
  }

  burst() {
    return this.server.burst.status();
  }

  setEmailCode(code) {
    if (code !== null && !/^\d{6}$/.test(code)) throw badRequest('"code" must be six digits or null');
    this.server.fixedEmailCode = code;
  }

  mail() {
    return this.server.mail;
  }

  requests() {
    return this.server.log.list();
  }

  clearRequests() {
    this.server.log.clear();
  }

  // Posts as a user, the way another client of that user would.
  postMessage({ user_id, channel_id, ...fields }) {
    const state = this.server.state;
    const channel = state.channels.get(channel_id);
    if (!state.users.has(user_id) || !channel) throw notFound('no such user or channel');
    const request = readNewMessage({ client_msg_id: `control:${state.newId('k-')}`, ...fields });
    return postMessage(this.server, user_id, channel, request).message;
  }

  // Changes an attachment's processing state and tells the channel, as the media pipeline would.
  updateAttachment(id, changes) {
    const state = this.server.state;
    const att = state.attachments.get(id);
    if (!att) throw notFound('no such attachment');
    for (const key of ATTACHMENT_FIELDS) if (key in changes) att[key] = changes[key];
    const channel = state.channels.get(att.channel_id);
    if (channel && att.message_id) {
      const j = attachmentJson(att);
      this.server.hub.toChannel(channel, { type: 'attachment_updated', attachment_id: id, channel_id: channel.id, ...pick(j, ATTACHMENT_FIELDS) });
    }
    return attachmentJson(att);
  }

  setVersion(version) {
    if (version !== null && typeof version !== 'string') throw new ApiError(400, '"version" must be a string or null');
    this.server.versionOverride = version;
  }

  // The release manifest the updater finds: {"version", "platforms": {target: {url, signature}}}.
  setRelease(manifest) {
    if (manifest !== null) {
      const ok = typeof manifest === 'object' && typeof manifest.version === 'string' &&
        manifest.platforms && typeof manifest.platforms === 'object' && !Array.isArray(manifest.platforms);
      if (!ok) throw new ApiError(400, '"release" must be null or an object with a "version" string and a "platforms" object');
    }
    this.server.release = manifest;
  }
}

const pick = (obj, keys) => Object.fromEntries(keys.map((k) => [k, obj[k]]));
