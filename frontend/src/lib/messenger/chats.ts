// The open chat as the page holds it: a workspace channel, or a direct conversation in the
// shape of a channel record.
import type { Channel, Conversation } from '../api/records';
import type { ChannelRecord } from '../engine/engineClient';
import type { StoredSession } from '../session/authSession';

export interface DmChannel {
	id: string;
	workspace_id: '';
	name: '';
	kind: 'dm';
}

export type Chat = Channel | DmChannel;

export function dmChannel(dm: Conversation): DmChannel {
	return { id: dm.channel_id, workspace_id: '', name: '', kind: 'dm' };
}

/** What the engine reads of a channel. */
export function engineRecord(chat: Chat): ChannelRecord {
	return { id: chat.id, workspace_id: chat.workspace_id, name: chat.name, kind: chat.kind };
}

export function userIdOf(session: StoredSession): string {
	const user = session.user as { id?: unknown };
	return typeof user.id === 'string' ? user.id : '';
}

/** The composer's drafts, channel id → text, as stored under "quelt.drafts". */
export function parseDrafts(text: string | null): Record<string, string> {
	if (!text) return {};
	try {
		const value: unknown = JSON.parse(text);
		if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
		return Object.fromEntries(Object.entries(value).filter((entry): entry is [string, string] => typeof entry[1] === 'string'));
	} catch {
		return {};
	}
}
