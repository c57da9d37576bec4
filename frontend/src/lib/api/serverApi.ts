// The one catalogue of the server's REST operations that the front end calls (the sync
// engine's own endpoints aside). Authenticated operations take the page's token first.
import * as account from './account';
import * as channels from './channels';
import * as notifications from './notifications';
import * as search from './search';
import * as stickers from './stickers';
import * as uploads from './uploads';
import * as workspaces from './workspaces';

export const ServerApi = {
	...account,
	...workspaces,
	...channels,
	...notifications,
	...uploads,
	...stickers,
	...search
};
