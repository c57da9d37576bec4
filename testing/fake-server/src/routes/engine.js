// The routes the sync engine uses: channel heads, message pages, sending and read markers,
// on both the direct-conversation and the workspace-channel form of a channel's route.
import { badRequest, jsonBody, notFound, queryInteger, requireInteger, sendEmpty, sendJson } from '../http-util.js';
import { mentionsUser, postMessage, readNewMessage } from '../messaging.js';
import { serverMessageJson } from '../views.js';

const PAGE_DEFAULT = 50;
const PAGE_MAX = 1000;

export function register(router) {
  router.add('GET', '/sync/heads', syncHeads);
  for (const base of ['/dms/:c', '/workspaces/:w/channels/:c']) {
    router.add('GET', `${base}/messages`, listMessages);
    router.add('POST', `${base}/messages`, sendMessage);
    router.add('POST', `${base}/read`, markRead);
  }
}

function syncHeads({ state, user, res }) {
  const heads = state.visibleChannels(user.id).map((c) => {
    const last_read_seq = state.lastRead(user.id, c.id);
    let mentions = 0;
    for (const m of c.order) if (m.seq > last_read_seq && mentionsUser(state, user.id, c, m)) mentions += 1;
    return { channel_id: c.id, seq: c.seq, last_read_seq, mentions };
  });
  sendJson(res, 200, heads);
}

// The channel a route names, provided the route's form fits the channel and the user sees it.
function routeChannel({ state, user, params }) {
  const channel = state.channels.get(params.c);
  const formFits = params.w === undefined ? channel?.kind === 'dm' : channel?.kind !== 'dm' && channel?.workspace_id === params.w;
  if (!formFits || !state.canSeeChannel(user.id, channel)) throw notFound('no such channel');
  return channel;
}

function listMessages(ctx) {
  const channel = routeChannel(ctx);
  const after = queryInteger(ctx.query, 'after_seq');
  const before = queryInteger(ctx.query, 'before_seq');
  const limit = queryInteger(ctx.query, 'limit', PAGE_DEFAULT);
  if (after !== null && before !== null) throw badRequest('give either "after_seq" or "before_seq"');
  if (limit < 1) throw badRequest('"limit" must be at least 1');
  const n = Math.min(limit, PAGE_MAX);
  let page;
  if (after !== null) {
    page = channel.order.filter((m) => m.seq > after).slice(0, n);
  } else {
    const below = before === null ? channel.order : channel.order.filter((m) => m.seq < before);
    page = below.slice(Math.max(0, below.length - n));
  }
  sendJson(ctx.res, 200, page.map((m) => serverMessageJson(ctx.state, m)));
}

function sendMessage(ctx) {
  const channel = routeChannel(ctx);
  const request = readNewMessage(jsonBody(ctx.req));
  const { message, replayed } = postMessage(ctx.server, ctx.user.id, channel, request);
  sendJson(ctx.res, replayed ? 200 : 201, serverMessageJson(ctx.state, message));
}

// Read markers only move forward; other members learn of a move through a "read" frame.
function markRead(ctx) {
  const channel = routeChannel(ctx);
  const seq = requireInteger(jsonBody(ctx.req), 'last_read_seq');
  const { state, user } = ctx;
  const last_read_seq = Math.min(seq, channel.seq);
  if (last_read_seq > state.lastRead(user.id, channel.id)) {
    state.setLastRead(user.id, channel.id, last_read_seq);
    ctx.server.hub.toChannel(channel, { type: 'read', channel_id: channel.id, user_id: user.id, last_read_seq });
  }
  sendEmpty(ctx.res, 204);
}
