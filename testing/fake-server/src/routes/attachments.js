// Attachment links and the signed file URLs they give: a file URL needs no token, only its
// unexpired signature, and honours byte ranges (206, 416).
import { createHmac, timingSafeEqual } from 'node:crypto';
import { ApiError, notFound, sendEmpty } from '../http-util.js';

const LINK_LIFETIME_SECS = 600;

export function register(router) {
  router.add('GET', '/attachments/:id/link', attachmentLink);
  router.add('GET', '/files/:id', signedFile, { auth: false });
}

const signature = (server, id, variant, exp) => createHmac('sha256', server.linkKey).update(`${id}\n${variant}\n${exp}`).digest();

function attachmentLink({ server, state, user, params, query, res }) {
  const att = state.attachments.get(params.id);
  if (!att || !state.userCanSeeAttachment(user.id, att)) throw notFound('no such attachment');
  const variant = query.get('variant') === 'thumb' ? 'thumb' : 'original';
  if (variant === 'thumb' && !att.thumb_blob) throw notFound('the attachment has no thumbnail');
  const exp = Math.floor(Date.now() / 1000) + LINK_LIFETIME_SECS;
  const sig = signature(server, att.id, variant, exp).toString('base64url');
  const url = `/files/${encodeURIComponent(att.id)}?variant=${variant}&exp=${exp}&sig=${sig}`;
  const body = Buffer.from(JSON.stringify({ url, expires_at: new Date(exp * 1000).toISOString() }));
  res.writeHead(200, { 'content-type': 'application/json; charset=utf-8', 'content-length': body.length, 'cache-control': 'no-store' });
  res.end(body);
}

function signedFile({ server, state, params, query, req, res }) {
  const variant = query.get('variant') ?? 'original';
  const exp = Number(query.get('exp'));
  const given = Buffer.from(query.get('sig') ?? '', 'base64url');
  const expected = signature(server, params.id, variant, query.get('exp') ?? '');
  const valid = given.length === expected.length && timingSafeEqual(given, expected) && Number.isInteger(exp);
  if (!valid || exp <= Date.now() / 1000) throw new ApiError(403, 'the link is not valid or has expired', { code: 'link_expired' });
  const att = state.attachments.get(params.id);
  const bytes = att && state.blobs.get(variant === 'thumb' ? att.thumb_blob : att.blob);
  if (!bytes) throw notFound('no such file');
  serveRange(req, res, bytes, variant === 'thumb' ? att.thumb_mime : att.mime);
}

// One byte range per request; a list of ranges or an unreadable header gets the whole file.
export function parseRange(header, size) {
  const m = /^bytes=(\d*)-(\d*)$/.exec((header ?? '').trim());
  if (!m || (m[1] === '' && m[2] === '')) return null;
  if (m[1] === '') {
    const n = Number(m[2]);
    return n === 0 || size === 0 ? 'unsatisfiable' : { start: Math.max(0, size - n), end: size - 1 };
  }
  const start = Number(m[1]);
  if (m[2] !== '' && Number(m[2]) < start) return null;
  if (start >= size) return 'unsatisfiable';
  const end = m[2] === '' ? size - 1 : Number(m[2]);
  return { start, end: Math.min(end, size - 1) };
}

function serveRange(req, res, bytes, mime) {
  const base = { 'content-type': mime, 'accept-ranges': 'bytes', 'cache-control': 'private, max-age=600' };
  const range = parseRange(req.headers.range, bytes.length);
  if (range === 'unsatisfiable') {
    sendEmpty(res, 416, { ...base, 'content-range': `bytes */${bytes.length}` });
    return;
  }
  const status = range ? 206 : 200;
  const part = range ? bytes.subarray(range.start, range.end + 1) : bytes;
  const headers = { ...base, 'content-length': part.length };
  if (range) headers['content-range'] = `bytes ${range.start}-${range.end}/${bytes.length}`;
  res.writeHead(status, headers);
  res.end(req.method === 'HEAD' ? undefined : part);
}
