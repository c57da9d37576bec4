// The open chat as the page holds it: a workspace channel, or a direct conversation in the
// shape of a channel record.
import type { Channel, Conversation, Member, Profile } from '../api/records';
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

/** A message author as the chat pane and the panels show one. */
export interface Author {
	username: string;
	first_name: string;
	last_name: string;
	has_avatar: boolean;
	/** Raised when the picture changed, so a cached one is not shown on. */
	avatar_version: number;
}

/** Authors by user id: the workspace's members, every conversation's peer, and the user. */
export function authorMap(
	members: readonly Member[],
	dms: readonly Conversation[],
	me: Profile | null,
	avatarVersion: number
): Record<string, Author> {
	const authors: Record<string, Author> = {};
	const add = (id: string, person: Omit<Author, 'avatar_version'>, version = 0) => {
		const { username, first_name, last_name, has_avatar } = person;
		authors[id] = { username, first_name, last_name, has_avatar, avatar_version: version };
	};
	for (const member of members) add(member.user_id, member);
	for (const dm of dms) add(dm.other.user_id, dm.other);
	if (me !== null) add(me.id, me, avatarVersion);
	return authors;
}
