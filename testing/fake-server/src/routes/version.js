// "/version.json" of the served front end; the control API can put another version in place
// to exercise the browser's update check. "/releases/latest.json" is the desktop updater's
// release manifest, there only once the control API has put one in place.
import { notFound, sendBytes, sendJson } from '../http-util.js';

export function register(router) {
  router.add('GET', '/version.json', serveVersion, { auth: false });
  router.add('GET', '/releases/latest.json', serveRelease, { auth: false });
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

function serveRelease({ server, res }) {
  if (server.release == null) throw notFound('no release');
  sendJson(res, 200, server.release, { 'cache-control': 'no-store' });
}
