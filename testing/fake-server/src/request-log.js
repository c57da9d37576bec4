// The record of requests the server received, for tests to read back (newest last).
const KEEP = 1000;
const BODY_CAP = 1 << 20;

export class RequestLog {
  constructor() {
    this.entries = [];
  }

  add(req, body) {
    const kept = body.length > BODY_CAP ? body.subarray(0, BODY_CAP) : body;
    this.entries.push({
      at: new Date().toISOString(),
      method: req.method,
      path: req.url,
      headers: { ...req.headers },
      body: kept.toString('utf8'),
      body_base64: kept.toString('base64'),
      body_length: body.length,
    });
    if (this.entries.length > KEEP) this.entries.splice(0, this.entries.length - KEEP);
  }

  list() {
    return this.entries;
  }

  clear() {
    this.entries = [];
  }
}
