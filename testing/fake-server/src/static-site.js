// Serves a built single-page front end from a folder: files as they are, and index.html for
// any other page address (the client router takes it from there).
import { readFile, stat } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json; charset=utf-8', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.jpg': 'image/jpeg', '.ico': 'image/x-icon', '.webp': 'image/webp',
  '.woff2': 'font/woff2', '.woff': 'font/woff', '.txt': 'text/plain; charset=utf-8', '.webmanifest': 'application/manifest+json',
  '.map': 'application/json; charset=utf-8',
};

export class StaticSite {
  constructor(dir) {
    this.root = resolve(dir);
  }

  // The bytes of a file under the root, or null; never a path outside it.
  async file(urlPath) {
    let rel;
    try {
      rel = decodeURIComponent(urlPath);
    } catch {
      return null;
    }
    if (rel.includes('\0')) return null;
    const full = resolve(join(this.root, rel));
    if (full !== this.root && !full.startsWith(this.root + sep)) return null;
    try {
      const target = (await stat(full)).isDirectory() ? join(full, 'index.html') : full;
      return { bytes: await readFile(target), type: TYPES[extname(target)] ?? 'application/octet-stream', name: target };
    } catch {
      return null;
    }
  }

  async serve(req, res, urlPath) {
    let found = await this.file(urlPath);
    // Only page loads fall back; a script's fetch of an unknown path still gets a 404.
    if (!found && (req.headers.accept ?? '').includes('text/html')) found = await this.file('/index.html');
    if (!found) return false;
    const immutable = urlPath.startsWith('/_app/immutable/');
    res.writeHead(200, {
      'content-type': found.type,
      'content-length': found.bytes.length,
      'cache-control': immutable ? 'public, max-age=31536000, immutable' : 'no-cache',
    });
    res.end(req.method === 'HEAD' ? undefined : found.bytes);
    return true;
  }
}
