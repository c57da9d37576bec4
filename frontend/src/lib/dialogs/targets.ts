// The chats content can be forwarded or shared to, and where a forward says it came from.
import type { Channel, Conversation, Workspace } from '../api/records';
import { displayName } from '../format/person';
import { dmChannel, type Author, type Chat } from '../messenger/chats';
import type { ForwardOrigin, Message } from '../realtime/snapshot';

export interface ChatTarget {
	channel: Chat;
	label: string;
	/** The workspace's name, or "Личные" for a conversation. */
	context: string;
	peer?: Conversation['other'];
}

/**
 * Every channel the user may post in, workspace by workspace (the open one from its loaded
 * list, the others from the lists fetched for forwarding), then every conversation.
 */
export function chatTargets(
	workspaces: readonly Workspace[],
	open: { workspaceId: string | null; channels: readonly Channel[] },
	fetched: Readonly<Record<string, readonly Channel[]>>,
	dms: readonly Conversation[]
): ChatTarget[] {
	const targets: ChatTarget[] = [];
	for (const workspace of workspaces) {
		const channels = workspace.id === open.workspaceId ? open.channels : (fetched[workspace.id] ?? []);
		for (const channel of channels) {
			if (channel.can_post !== false) targets.push({ channel, label: `#${channel.name}`, context: workspace.name });
		}
	}
	for (const dm of dms) targets.push({ channel: dmChannel(dm), label: displayName(dm.other), context: 'Личные', peer: dm.other });
	return targets;
}

/** The targets whose label or context holds the trimmed query, compared in lower case. */
export function filterTargets(targets: readonly ChatTarget[], query: string): ChatTarget[] {
	const needle = query.trim().toLowerCase();
	return targets.filter((target) => target.label.toLowerCase().includes(needle) || target.context.toLowerCase().includes(needle));
}

const UNKNOWN_AUTHOR = { username: '???', first_name: '', last_name: '' };

/**
 * Where a forward of `message` comes from: a forward of a forward keeps the first author and
 * time and points at the copy that was forwarded.
 */
export function forwardOrigin(message: Message, authors: Readonly<Record<string, Author>>): ForwardOrigin {
	if (message.forwarded_from) return { ...message.forwarded_from, message_id: message.id };
	return {
		message_id: message.id,
		author_id: message.author_id,
		author_name: displayName(authors[message.author_id] ?? UNKNOWN_AUTHOR),
		created_at: message.created_at
	};
}
