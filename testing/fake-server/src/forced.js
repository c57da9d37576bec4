// Statuses forced onto the next requests of a route, set through the control API.
const DEFAULT_TEXT = {
  400: 'bad request', 401: 'unauthorized', 403: 'forbidden', 404: 'not found', 409: 'conflict',
  429: 'too many requests', 500: 'internal error', 502: 'bad gateway', 503: 'service unavailable',
};

export class ForcedReplies {
  constructor() {
    this.rules = [];
  }

  // rule: { method?, path, status, body?, headers?, times? } or { method?, path, hang: true, times? }
  // (never answered: the request stays open until the client gives up); a path ending in "*"
  // matches every path that begins with the rest.
  add(rule) {
    if (typeof rule.path !== 'string' || !rule.path.startsWith('/')) throw new Error('"path" must start with "/"');
    const hang = rule.hang === true;
    if (rule.hang !== undefined && !hang) throw new Error('"hang" must be true when given');
    if (!hang && (!Number.isInteger(rule.status) || rule.status < 100 || rule.status > 599)) throw new Error('"status" must be an HTTP status');
    const times = rule.times ?? 1;
    if (!Number.isInteger(times) || times < 1) throw new Error('"times" must be a positive integer');
    const entry = {
      method: rule.method ? String(rule.method).toUpperCase() : null,
      path: rule.path,
      hang,
      status: hang ? null : rule.status,
      body: hang ? null : rule.body === undefined ? defaultBody(rule.status) : rule.body,
      headers: rule.headers ?? {},
      times,
    };
    this.rules.push(entry);
    return entry;
  }

  // Takes the first rule that matches, using up one of its times.
  take(method, path) {
    const i = this.rules.findIndex((r) => (r.method === null || r.method === method) && pathMatches(r.path, path));
    if (i < 0) return null;
    const rule = this.rules[i];
    rule.times -= 1;
    if (rule.times === 0) this.rules.splice(i, 1);
    return rule;
  }

  clear() {
    this.rules = [];
  }
}

const pathMatches = (pattern, path) => (pattern.endsWith('*') ? path.startsWith(pattern.slice(0, -1)) : pattern === path);

export function defaultBody(status) {
  if (status < 400) return null;
  const body = { error: DEFAULT_TEXT[status] ?? `status ${status}` };
  return body;
}
