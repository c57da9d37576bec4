import * as auth from './auth.js';
import * as control from './control.js';
import * as engine from './engine.js';
import * as version from './version.js';

export function registerRoutes(router) {
  for (const group of [control, auth, engine, version]) group.register(router);
}
