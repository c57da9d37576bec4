// The realtime WebSocket at /ws?token=: authenticates the upgrade, keeps each user's sockets
// with their subscribed channels, answers the client frames and fans server frames out.
import { WebSocketServer } from 'ws';
import { handleClientFrame } from './client-frames.js';
import { send } from './send.js';

export class RealtimeHub {
  constructor(server) {
    this.server = server;
    this.conns = new Set();
    this.wss = new WebSocketServer({ noServer: true, maxPayload: 1 << 20 });
  }

  upgrade(req, socket, head) {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname !== '/ws') {
      refuseUpgrade(socket, 404);
      return;
    }
    this.server.log.add(req, Buffer.alloc(0));
    const forced = this.server.forced.take('GET', '/ws');
    if (forced) {
      refuseUpgrade(socket, forced.status, forced.headers);
      return;
    }
    const found = this.server.sessionOfToken(url.searchParams.get('token') ?? '');
    if (!found) {
      refuseUpgrade(socket, 401);
      return;
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => this.open(ws, found.user.id, found.session.id));
  }

  open(ws, userId, sid) {
    const conn = { ws, userId, sid, subscriptions: new Set(), watching: false };
    // Peers hear of a user coming online once, before the new socket counts.
    if (!this.isOnline(userId)) this.toPeers(userId, { type: 'presence', user_id: userId, online: true, last_seen_at: null });
    this.conns.add(conn);
    ws.on('error', () => ws.terminate());
    ws.on('message', (data, isBinary) => {
      if (!isBinary) handleClientFrame(this.server, conn, data.toString('utf8'));
    });
    ws.on('close', () => this.closed(conn));
    const state = this.server.state;
    for (const id of [userId, ...state.peersOf(userId)]) {
      if (this.isOnline(id)) send(conn, { type: 'presence', user_id: id, online: true, last_seen_at: state.users.get(id).last_seen_at });
    }
  }

  closed(conn) {
    if (!this.conns.delete(conn)) return;
    const user = this.server.state.users.get(conn.userId);
    if (!user || this.isOnline(conn.userId)) return;
    user.last_seen_at = new Date().toISOString();
    this.toPeers(conn.userId, { type: 'presence', user_id: conn.userId, online: false, last_seen_at: user.last_seen_at });
  }

  isOnline(userId) {
    if (this.server.state.users.get(userId)?.always_online) return true;
    for (const c of this.conns) if (c.userId === userId) return true;
    return false;
  }

  connsOf(userId) {
    return [...this.conns].filter((c) => c.userId === userId);
  }

  // Sends to every socket of the user; gives the number of sockets reached.
  toUser(userId, frame) {
    return this.fanOut(this.connsOf(userId), frame);
  }

  // Sends to the sockets that subscribed the channel and may still see it.
  toChannel(channel, frame, { exceptUser = null } = {}) {
    const state = this.server.state;
    const targets = [...this.conns].filter(
      (c) => c.subscriptions.has(channel.id) && c.userId !== exceptUser && state.canSeeChannel(c.userId, channel),
    );
    return this.fanOut(targets, frame);
  }

  // The same for several channels at once; a socket that subscribed more than one gets one copy.
  toChannels(channels, frame) {
    const state = this.server.state;
    const targets = [...this.conns].filter((c) =>
      channels.some((ch) => ch && c.subscriptions.has(ch.id) && state.canSeeChannel(c.userId, ch)));
    return this.fanOut(targets, frame);
  }

  // Sends to the user's own sockets and those of everyone who sees the user's presence.
  toPeers(userId, frame) {
    const peers = this.server.state.peersOf(userId);
    peers.add(userId);
    return this.fanOut([...this.conns].filter((c) => peers.has(c.userId)), frame);
  }

  fanOut(targets, frame) {
    const text = JSON.stringify(frame);
    for (const c of targets) send(c, text);
    return targets.length;
  }

  // Cuts the connections without a Close frame, as a lost network would; gives how many.
  dropUser(userId) {
    const targets = this.connsOf(userId);
    for (const c of targets) c.ws.terminate();
    return targets.length;
  }

  closeSession(sid) {
    for (const c of [...this.conns]) if (c.sid === sid) c.ws.close(4001, 'session revoked');
  }

  // Ends every connection quietly (the state they belonged to is being replaced).
  dropAll() {
    for (const c of [...this.conns]) {
      this.conns.delete(c);
      c.ws.terminate();
    }
  }
}

const REASONS = { 401: 'Unauthorized', 403: 'Forbidden', 404: 'Not Found', 429: 'Too Many Requests', 500: 'Internal Server Error', 503: 'Service Unavailable' };

function refuseUpgrade(socket, status, headers = {}) {
  const lines = [`HTTP/1.1 ${status} ${REASONS[status] ?? 'Refused'}`, 'connection: close', 'content-length: 0'];
  for (const [k, v] of Object.entries(headers)) lines.push(`${k}: ${v}`);
  socket.end(`${lines.join('\r\n')}\r\n\r\n`);
}
