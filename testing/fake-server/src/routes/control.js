// The test-control API under /__test/ (no authentication; the server listens on 127.0.0.1 only).
import { jsonBody, optionalJsonBody, sendEmpty, sendJson } from '../http-util.js';
import { serverMessageJson } from '../views.js';

const c = (ctx) => ctx.server.control;

export function register(router) {
  const add = (method, path, handler) => router.add(method, `/__test${path}`, handler, { auth: false });
  add('POST', '/reset', (ctx) => {
    c(ctx).reset(optionalJsonBody(ctx.req).seed);
    sendEmpty(ctx.res);
  });
  add('POST', '/seed', (ctx) => {
    c(ctx).seed(jsonBody(ctx.req));
    sendEmpty(ctx.res);
  });
  add('POST', '/frames', (ctx) => sendJson(ctx.res, 200, { delivered: c(ctx).injectFrame(jsonBody(ctx.req)) }));
  add('POST', '/users/:id/drop-sockets', (ctx) => sendJson(ctx.res, 200, { dropped: c(ctx).dropSockets(ctx.params.id) }));
  add('GET', '/sessions', (ctx) => sendJson(ctx.res, 200, c(ctx).sessions(ctx.query.get('user_id'))));
  add('POST', '/sessions/:id/expire', (ctx) => {
    c(ctx).expireSession(ctx.params.id);
    sendEmpty(ctx.res);
  });
  add('POST', '/sessions/:id/revoke', (ctx) => {
    c(ctx).revokeSession(ctx.params.id);
    sendEmpty(ctx.res);
  });
  add('POST', '/force', (ctx) => {
    c(ctx).forceNext(jsonBody(ctx.req));
    sendEmpty(ctx.res);
  });
  add('DELETE', '/force', (ctx) => {
    ctx.server.forced.clear();
    sendEmpty(ctx.res);
  });
  add('PUT', '/faults', (ctx) => {
    c(ctx).setFaults(jsonBody(ctx.req));
    sendEmpty(ctx.res);
  });
  add('GET', '/faults', (ctx) => sendJson(ctx.res, 200, c(ctx).faults()));
  add('DELETE', '/faults', (ctx) => {
    c(ctx).setFaults(null);
    sendEmpty(ctx.res);
  });
  add('POST', '/burst', (ctx) => sendJson(ctx.res, 202, c(ctx).startBurst(jsonBody(ctx.req))));
  add('GET', '/burst', (ctx) => sendJson(ctx.res, 200, c(ctx).burst()));
  add('PUT', '/email-code', (ctx) => {
    c(ctx).setEmailCode(jsonBody(ctx.req).code ?? null);
    sendEmpty(ctx.res);
  });
  add('GET', '/mail', (ctx) => sendJson(ctx.res, 200, c(ctx).mail()));
  add('GET', '/requests', (ctx) => sendJson(ctx.res, 200, c(ctx).requests()));
  add('DELETE', '/requests', (ctx) => {
    c(ctx).clearRequests();
    sendEmpty(ctx.res);
  });
  add('POST', '/messages', (ctx) => sendJson(ctx.res, 201, serverMessageJson(ctx.state, c(ctx).postMessage(jsonBody(ctx.req)))));
  add('PATCH', '/attachments/:id', (ctx) => sendJson(ctx.res, 200, c(ctx).updateAttachment(ctx.params.id, jsonBody(ctx.req))));
  add('PUT', '/version', (ctx) => {
    c(ctx).setVersion(jsonBody(ctx.req).version ?? null);
    sendEmpty(ctx.res);
  });
  add('PUT', '/release', (ctx) => {
    c(ctx).setRelease(jsonBody(ctx.req).release ?? null);
    sendEmpty(ctx.res);
  });
}
