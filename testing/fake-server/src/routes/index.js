import * as attachments from './attachments.js';
import * as auth from './auth.js';
import * as channelSettings from './channel-settings.js';
import * as channels from './channels.js';
import * as control from './control.js';
import * as engine from './engine.js';
import * as notifications from './notifications.js';
import * as reactions from './reactions.js';
import * as readState from './read-state.js';
import * as search from './search.js';
import * as stickers from './stickers.js';
import * as uploads from './uploads.js';
import * as users from './users.js';
import * as version from './version.js';
import * as workspaces from './workspaces.js';

const GROUPS = [
  control, auth, engine, users, workspaces, channels, reactions, channelSettings, readState, notifications, uploads,
  attachments, stickers, search, version,
];

export function registerRoutes(router) {
  for (const group of GROUPS) group.register(router);
}
