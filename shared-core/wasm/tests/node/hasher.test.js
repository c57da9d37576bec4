// Sha256Hasher in the built module against Node's own SHA-256.
import 'fake-indexeddb/auto';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { before, test } from 'node:test';
import { importFromModuleDir, serveModuleFilesToFetch } from '../support.js';

let core;
before(async () => {
  serveModuleFilesToFetch();
  core = await importFromModuleDir('shared-core.js');
});

const reference = (bytes) => createHash('sha256').update(bytes).digest('hex');

async function digestInSlices(bytes, slice) {
  const hasher = await core.createHasher();
  for (let at = 0; at < bytes.length; at += slice) hasher.update(bytes.subarray(at, at + slice));
  return hasher.finish();
}

test('every length up to four blocks and beyond, in one piece, gives the reference digest', async () => {
  const bytes = randomBytes(300);
  for (let size = 0; size <= bytes.length; size++) {
    assert.equal(await digestInSlices(bytes.subarray(0, size), Math.max(size, 1)), reference(bytes.subarray(0, size)), `${size} bytes`);
  }
});

test('a file fed whole, in 8 MiB slices, in odd slices or byte by byte gives one digest', async () => {
  const file = randomBytes(20 * 1024 * 1024 + 77);
  const expected = reference(file);
  for (const slice of [file.length, 8 * 1024 * 1024, 1000003, 63, 65]) {
    assert.equal(await digestInSlices(file, slice), expected, `slices of ${slice}`);
  }
  const small = file.subarray(0, 4099);
  assert.equal(await digestInSlices(small, 1), reference(small), 'byte by byte');
});

test('update takes typed arrays, views into a larger buffer and array buffers', async () => {
  const backing = randomBytes(256);
  const hasher = await core.createHasher();
  hasher.update(new Uint8Array(backing.buffer, backing.byteOffset + 10, 100));
  hasher.update(new DataView(backing.buffer, backing.byteOffset + 110, 46));
  hasher.update(backing.buffer.slice(backing.byteOffset + 156, backing.byteOffset + 256));
  assert.equal(hasher.finish(), reference(backing.subarray(10)));
});

test('the empty message gives the standard digest, and a spent or freed hasher throws', async () => {
  const hasher = await core.createHasher();
  assert.equal(hasher.finish(), 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855');
  assert.throws(() => hasher.update(new Uint8Array(1)), /finished or freed/);
  assert.throws(() => hasher.finish(), /finished or freed/);
  const freed = await core.createHasher();
  freed.free();
  assert.throws(() => freed.finish(), /finished or freed/);
});
