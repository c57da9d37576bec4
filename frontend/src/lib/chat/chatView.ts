// What the chat pane derives from the page for its header, list and composer.
import type { Channel, Conversation } from '../api/records';
import type { Draft } from '../engine/engineClient';
import { displayName, type Person } from '../format/person';
import type { Chat } from '../messenger/chats';
import type { Message, ReplyPreview } from '../realtime/snapshot';

/** "#name" for a channel; "@peer" for a conversation, or "Личное сообщение" when it is not listed. */
export function channelLabelOf(chat: Chat, dms: readonly Conversation[]): string {
	if (chat.kind !== 'dm') return `#${chat.name}`;
	const dm = dms.find((listed) => listed.channel_id === chat.id);
	return dm ? `@${dm.other.username}` : 'Личное сообщение';
}

export interface ReadOnly {
	readonly: boolean;
	readonlyText: string;
}

/** A conversation is never read-only; a channel is when the user may not post. */
export function readOnlyOf(chat: Chat): ReadOnly {
	if (chat.kind === 'dm' || chat.can_post !== false) return { readonly: false, readonlyText: '' };
	const text = chat.kind === 'broadcast' ? 'Канал только для объявлений — вы можете читать.' : 'В этом канале можно только читать.';
	return { readonly: true, readonlyText: text };
}

/**
 * Who else is typing: "Имя печатает…", "А, Б печатают…", or nothing. Each name is isolated
 * (between U+2068 and U+2069), so that one written right to left or with direction controls
 * cannot reorder the rest of the line.
 */
export function typingLine(
	typing: Record<string, number> | undefined,
	selfId: string,
	authors: Record<string, Person>
): string {
	const names = Object.keys(typing ?? {})
		.filter((id) => id !== selfId)
		.map((id) => (authors[id] ? `\u2068${displayName(authors[id])}\u2069` : 'Кто-то'));
	if (names.length === 0) return '';
	return names.length === 1 ? `${names[0]} печатает…` : `${names.join(', ')} печатают…`;
}

export interface ReplyShown {
	author: string;
	excerpt: string;
	deleted: boolean;
}

export function replyShown(reply: ReplyPreview | undefined, authors: Record<string, Person>): ReplyShown | null {
	if (!reply) return null;
	const author = reply.author_id && authors[reply.author_id] ? displayName(authors[reply.author_id]) : 'Сообщение';
	return { author, excerpt: reply.excerpt, deleted: reply.deleted };
}

/** The message a composer's send becomes; keys without a value are left out. */
export function draftOf(body: string, reply: ReplyPreview | undefined, attachmentIds: readonly string[]): Draft {
	const draft: Draft = { body };
	if (reply) draft.reply_to = reply;
	if (attachmentIds.length > 0) draft.attachment_ids = [...attachmentIds];
	return draft;
}

/** The user's last message that can still be edited: it has an id and is not deleted. */
export function lastEditable(messages: readonly Message[], selfId: string): string | null {
	for (let i = messages.length - 1; i >= 0; i--) {
		const message = messages[i];
		if (message.author_id === selfId && message.id !== null && message.deleted_at === null) return message.id;
	}
	return null;
}

/** Older history is asked for before the smallest sequence number the chat holds; none without one. */
export function oldestSeq(messages: readonly Message[]): number | null {
	let oldest: number | null = null;
	for (const message of messages) if (message.seq > 0 && (oldest === null || message.seq < oldest)) oldest = message.seq;
	return oldest;
}

/** The pinned message's text for the banner. */
export function pinnedText(channel: Channel, messages: readonly Message[]): string | null {
	const id = channel.pinned_message_id;
	if (!id) return null;
	return messages.find((message) => message.id === id)?.body ?? 'сообщение вне локальной истории';
}
