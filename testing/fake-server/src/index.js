// The JS entry point: startFakeServer(options) gives a running server with its URLs and the
// control operations (the same ones the /__test/ routes offer).
import { statSync } from 'node:fs';
import { FakeServer } from './server.js';
import { makeCertificates } from './tls.js';

export async function startFakeServer({ port = 0, tls = false, demo = false, staticDir = null, tokenLifetime = 900 } = {}) {
  if (!Number.isInteger(tokenLifetime) || tokenLifetime < 1) throw new Error('tokenLifetime must be a positive whole number of seconds');
  if (staticDir !== null && !statSync(staticDir, { throwIfNoEntry: false })?.isDirectory()) {
    throw new Error(`the static folder ${staticDir} does not exist`);
  }
  const certs = tls ? await makeCertificates() : null;
  const server = new FakeServer({ tokenLifetime, demo, staticDir, tls: certs });
  try {
    await server.listen(port);
  } catch (err) {
    await certs?.dispose();
    throw err;
  }
  const control = server.control;
  return {
    url: server.url,
    wsUrl: server.wsUrl,
    caFile: certs?.caFile ?? null,
    port: server.port,
    server,
    get state() {
      return server.state;
    },
    reset: (seed) => control.reset(seed),
    seed: (doc) => control.seed(doc),
    injectFrame: (target) => control.injectFrame(target),
    dropSockets: (userId) => control.dropSockets(userId),
    sessions: (userId) => control.sessions(userId ?? null),
    expireSession: (sid) => control.expireSession(sid),
    revokeSession: (sid) => control.revokeSession(sid),
    forceNext: (rule) => control.forceNext(rule),
    clearForced: () => server.forced.clear(),
    setFaults: (rule) => control.setFaults(rule),
    faults: () => control.faults(),
    startBurst: (burst) => control.startBurst(burst),
    burst: () => control.burst(),
    setEmailCode: (code) => control.setEmailCode(code),
    mail: () => control.mail(),
    requests: () => control.requests(),
    clearRequests: () => control.clearRequests(),
    postMessage: (fields) => control.postMessage(fields),
    updateAttachment: (id, changes) => control.updateAttachment(id, changes),
    setVersion: (version) => control.setVersion(version),
    setRelease: (manifest) => control.setRelease(manifest),
    async close() {
      await server.close();
      await certs?.dispose();
    },
  };
}
