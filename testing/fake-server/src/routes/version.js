// "/version.json" of the served front end; the control API can put another version in place
// to exercise the browser's update check.
import { notFound, sendBytes, sendJson } from '../http-util.js';

export function register(router) {
  router.add('GET', '/version.json', serveVersion, { auth: false });
}

async function serveVersion({ server, res }) {
  if (server.versionOverride != null) {
    sendJson(res, 200, { version: server.versionOverride });
    return;
  }
  const file = server.site ? await server.site.file('/version.json') : null;
  if (!file) throw notFound();
  sendBytes(res, 200, file.bytes, 'application/json; charset=utf-8', { 'cache-control': 'no-store' });
}
