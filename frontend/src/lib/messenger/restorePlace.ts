// Which of the stored place still exists once the lists are loaded again.
import type { Channel, Conversation, Workspace } from '../api/records';
import type { StoredPlace } from './storedPlace';

export interface RestoredPlace {
	/** The workspace to open: the stored one, else the first; null when there is none. */
	workspace: Workspace | null;
	/** The stored conversation, when it still exists. */
	dmId: string | null;
	/** Whether to land in the conversations view. */
	showDms: boolean;
}

export function restorePlace(stored: StoredPlace, workspaces: readonly Workspace[], dms: readonly Conversation[]): RestoredPlace {
	const workspace = workspaces.find((ws) => ws.id === stored.workspaceId) ?? workspaces[0] ?? null;
	const dmId = dms.some((dm) => dm.channel_id === stored.dmId) ? stored.dmId : null;
	return { workspace, dmId, showDms: stored.view === 'dms' || workspace === null };
}

/** The stored channel among the opened workspace's channels, or null to stay on the first. */
export function restoredChannel(channels: readonly Channel[], storedId: string | null): Channel | null {
	return channels.find((channel) => channel.id === storedId) ?? null;
}

/** The conversation `showDms` opens: the last one, else the first, else none. */
export function dmToShow(dms: readonly Conversation[], lastDmId: string | null): Conversation | null {
	return dms.find((dm) => dm.channel_id === lastDmId) ?? dms[0] ?? null;
}
