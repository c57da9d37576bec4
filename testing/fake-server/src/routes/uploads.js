// Uploads in numbered chunks of 8 MiB, content-addressed by SHA-256: a file the server
// already holds is taken at once, and an unfinished upload of the same file resumes.
import { ApiError, badRequest, conflict, jsonBody, notFound, requireInteger, requireString, sendEmpty, sendJson } from '../http-util.js';
import { createAttachment, sha256Hex } from '../blobs.js';
import { visibleChannel } from './channels.js';

const CHUNK_SIZE = 8 * 1024 * 1024;
const SIZE_MAX = 256 * 1024 * 1024;
const KINDS = ['photo', 'video', 'animation', 'voice', 'file'];

export function register(router) {
  router.add('POST', '/uploads', createUpload);
  router.add('PUT', '/uploads/:id/chunks/:n', putChunk);
  router.add('POST', '/uploads/:id/complete', completeUpload);
  router.add('DELETE', '/uploads/:id', cancelUpload);
}

const chunkCount = (size) => Math.max(1, Math.ceil(size / CHUNK_SIZE));
const chunkLength = (size, n) => Math.max(0, Math.min(CHUNK_SIZE, size - (n - 1) * CHUNK_SIZE));

function createUpload({ state, user, req, res }) {
  const body = jsonBody(req);
  const filename = requireString(body, 'filename', { max: 255 });
  const size = requireInteger(body, 'size');
  const mime = requireString(body, 'mime', { max: 255 });
  const sha256 = requireString(body, 'sha256');
  const kind = requireString(body, 'kind');
  const channel = visibleChannel(state, user.id, requireString(body, 'channel_id'));
  if (!/^[0-9a-f]{64}$/.test(sha256)) throw badRequest('"sha256" must be 64 lower-case hexadecimal digits');
  if (size < 0) throw badRequest('"size" must not be negative');
  if (size > SIZE_MAX) throw new ApiError(413, 'the file is larger than 256 MB');
  if (!KINDS.includes(kind)) throw badRequest('"kind" must be photo, video, animation, voice or file');
  if (!state.canPost(user.id, channel)) throw new ApiError(403, 'you cannot post in this channel', { code: 'read_only' });
  const held = state.blobs.get(sha256);
  if (held && held.length === size) {
    const att = createAttachment(state, { kind, filename, mime, sha256, owner_id: user.id, channel_id: channel.id });
    sendJson(res, 200, { attachment_id: att.id, status: att.status });
    return;
  }
  let upload = [...state.uploads.values()].find((u) => u.owner_id === user.id && u.sha256 === sha256 && u.size === size);
  if (!upload) {
    upload = { id: state.newId('up-'), owner_id: user.id, filename, size, mime, sha256, kind, channel_id: channel.id, chunks: new Map() };
    state.uploads.set(upload.id, upload);
  }
  Object.assign(upload, { filename, mime, kind, channel_id: channel.id });
  sendJson(res, 201, { upload_id: upload.id, received: [...upload.chunks.keys()].sort((a, b) => a - b) });
}

function ownUpload(state, userId, id) {
  const upload = state.uploads.get(id);
  if (!upload || upload.owner_id !== userId) throw notFound('no such upload');
  return upload;
}

function putChunk({ state, user, params, req, res }) {
  const upload = ownUpload(state, user.id, params.id);
  const n = /^\d{1,6}$/.test(params.n) ? Number(params.n) : 0;
  if (n < 1 || n > chunkCount(upload.size)) throw badRequest(`chunk number must be 1 to ${chunkCount(upload.size)}`);
  const expected = chunkLength(upload.size, n);
  if (req.body.length !== expected) throw badRequest(`chunk ${n} must hold ${expected} bytes, not ${req.body.length}`);
  upload.chunks.set(n, req.body);
  sendEmpty(res, 204);
}

function completeUpload({ state, user, params, res }) {
  const upload = ownUpload(state, user.id, params.id);
  const missing = [];
  for (let n = 1; n <= chunkCount(upload.size); n++) if (!upload.chunks.has(n)) missing.push(n);
  if (missing.length) throw conflict(`chunks missing: ${missing.join(', ')}`, 'chunks_missing');
  const bytes = Buffer.concat([...upload.chunks.keys()].sort((a, b) => a - b).map((n) => upload.chunks.get(n)));
  state.uploads.delete(upload.id);
  // The received bytes are not the announced file: nothing of them is kept.
  if (sha256Hex(bytes) !== upload.sha256) throw new ApiError(422, 'the received bytes do not match "sha256"', { code: 'digest_mismatch' });
  const att = createAttachment(state, {
    kind: upload.kind, filename: upload.filename, mime: upload.mime, bytes, owner_id: user.id, channel_id: upload.channel_id,
  });
  sendJson(res, 200, { attachment_id: att.id, status: att.status });
}

function cancelUpload({ state, user, params, res }) {
  const upload = ownUpload(state, user.id, params.id);
  state.uploads.delete(upload.id);
  sendEmpty(res, 204);
}
