// Path routing: patterns such as "/workspaces/:w/channels/:c" matched segment by segment.
// Each segment is percent-decoded on its own, so an encoded "/" stays inside its id.
import { badRequest } from './http-util.js';

export class Router {
  constructor() {
    this.routes = [];
  }

  add(method, pattern, handler, { auth = true } = {}) {
    this.routes.push({ method, parts: pattern.split('/').slice(1), handler, auth });
  }

  // Gives { route, params } for a match, { methods } when only the method differs, or null.
  match(method, path) {
    const segments = path.split('/').slice(1);
    const methods = [];
    for (const route of this.routes) {
      const params = matchParts(route.parts, segments);
      if (!params) continue;
      if (route.method === method || (method === 'HEAD' && route.method === 'GET')) return { route, params };
      methods.push(route.method);
    }
    return methods.length ? { methods } : null;
  }
}

function matchParts(parts, segments) {
  if (parts.length !== segments.length) return null;
  const params = {};
  for (let i = 0; i < parts.length; i++) {
    if (parts[i].startsWith(':')) {
      if (segments[i] === '') return null;
      params[parts[i].slice(1)] = decodeSegment(segments[i]);
    } else if (parts[i] !== segments[i]) {
      return null;
    }
  }
  return params;
}

function decodeSegment(segment) {
  try {
    return decodeURIComponent(segment);
  } catch {
    throw badRequest('malformed percent-encoding in the path');
  }
}
