// Content-addressed file bytes and the attachment records that point at them.
import { createHash } from 'node:crypto';
import { pngSize } from './media/png.js';

export const sha256Hex = (bytes) => createHash('sha256').update(bytes).digest('hex');

function storeBlob(state, bytes) {
  const sha = sha256Hex(bytes);
  if (!state.blobs.has(sha)) state.blobs.set(sha, bytes);
  return sha;
}

// Makes an attachment over held bytes. Images get their size from the file when the caller
// does not give it, and a thumbnail (the image itself unless a smaller one is given).
export function createAttachment(state, f) {
  const bytes = f.bytes ?? state.blobs.get(f.sha256);
  const sha = storeBlob(state, bytes);
  const size = f.mime === 'image/png' ? pngSize(bytes) : null;
  const isImage = f.kind === 'photo' || f.kind === 'sticker' || f.kind === 'animation';
  const att = {
    id: f.id ?? state.newId('a-'),
    kind: f.kind,
    status: f.status ?? 'ready',
    filename: f.filename,
    mime: f.mime,
    size: bytes.length,
    width: f.width ?? size?.width ?? null,
    height: f.height ?? size?.height ?? null,
    duration_ms: f.duration_ms ?? null,
    waveform: f.waveform ?? null,
    thumb: isImage ? 'thumb' : null,
    failed_reason: null,
    blob: sha,
    thumb_blob: isImage ? storeBlob(state, f.thumb_bytes ?? bytes) : null,
    thumb_mime: f.thumb_bytes ? f.thumb_mime ?? 'image/png' : f.mime,
    owner_id: f.owner_id,
    channel_id: f.channel_id ?? null,
    message_id: null,
  };
  state.attachments.set(att.id, att);
  return att;
}
