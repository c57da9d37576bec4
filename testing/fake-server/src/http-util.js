// Small HTTP helpers shared by every route: JSON replies, refusals as values thrown up to the
// dispatcher, and strict readers for request bodies and query values.

export class ApiError extends Error {
  constructor(status, error, { code = null, headers = {} } = {}) {
    super(error);
    this.status = status;
    this.code = code;
    this.headers = headers;
  }
}

export const badRequest = (text) => new ApiError(400, text, { code: 'bad_request' });
export const notFound = (what = 'not found') => new ApiError(404, what, { code: 'not_found' });
export const forbidden = (text = 'forbidden') => new ApiError(403, text, { code: 'forbidden' });
export const conflict = (text, code = 'conflict') => new ApiError(409, text, { code });

export function sendJson(res, status, value, headers = {}) {
  const body = Buffer.from(JSON.stringify(value));
  res.writeHead(status, {
    'content-type': 'application/json; charset=utf-8',
    'content-length': body.length,
    'cache-control': 'no-store',
    ...headers,
  });
  res.end(body);
}

export function sendEmpty(res, status = 204, headers = {}) {
  res.writeHead(status, { 'cache-control': 'no-store', ...headers });
  res.end();
}

export function sendBytes(res, status, bytes, contentType, headers = {}) {
  res.writeHead(status, { 'content-type': contentType, 'content-length': bytes.length, ...headers });
  res.end(bytes);
}

export function sendError(res, err) {
  const body = { error: err.message };
  if (err.code) body.code = err.code;
  sendJson(res, err.status, body, err.headers);
}

// Reads the JSON object of a request body; anything else is a 400.
export function jsonBody(req) {
  if (req.body.length === 0) throw badRequest('a JSON body is required');
  let value;
  try {
    value = JSON.parse(req.body.toString('utf8'));
  } catch {
    throw badRequest('the body is not valid JSON');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw badRequest('the body must be a JSON object');
  }
  return value;
}

export function optionalJsonBody(req) {
  return req.body.length === 0 ? {} : jsonBody(req);
}

export function requireString(obj, key, { allowEmpty = false, max = 10000 } = {}) {
  const v = obj[key];
  if (typeof v !== 'string') throw badRequest(`"${key}" must be a string`);
  if (!allowEmpty && v.trim() === '') throw badRequest(`"${key}" must not be empty`);
  if (v.length > max) throw badRequest(`"${key}" is too long`);
  return v;
}

export function requireInteger(obj, key) {
  const v = obj[key];
  if (!Number.isSafeInteger(v)) throw badRequest(`"${key}" must be an integer`);
  return v;
}

// A query value that must be a decimal integer when present.
export function queryInteger(query, key, fallback = null) {
  const raw = query.get(key);
  if (raw === null) return fallback;
  if (!/^-?\d{1,18}$/.test(raw)) throw badRequest(`"${key}" must be an integer`);
  return Number(raw);
}
