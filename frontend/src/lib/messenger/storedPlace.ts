// Where the user was: the open workspace, the last channel and conversation, and the view,
// kept across restarts while signed in.
import { localGet, localRemove, localSet } from '../storage/localStore';

export type View = 'ws' | 'dms';

export interface StoredPlace {
	workspaceId: string | null;
	channelId: string | null;
	dmId: string | null;
	view: string | null;
}

const KEYS = { workspaceId: 'quelt.ws', channelId: 'quelt.channel', dmId: 'quelt.dm', view: 'quelt.view' } as const;

export function readStoredPlace(): StoredPlace {
	return {
		workspaceId: localGet(KEYS.workspaceId),
		channelId: localGet(KEYS.channelId),
		dmId: localGet(KEYS.dmId),
		view: localGet(KEYS.view)
	};
}

/** Writes the view, and each id that is set; navigation never clears a stored id. */
export function writeStoredPlace(place: StoredPlace): void {
	for (const key of ['workspaceId', 'channelId', 'dmId'] as const) {
		const value = place[key];
		if (value) localSet(KEYS[key], value);
	}
	if (place.view) localSet(KEYS.view, place.view);
}

export function forgetStoredPlace(): void {
	for (const key of Object.values(KEYS)) localRemove(key);
}
