// The conversation panel's list: each conversation with its last message, newest first, and
// what a search keeps of it; the people found that are not in a conversation yet.
import type { Conversation, Person } from '../api/records';
import { displayName } from '../format/person';
import { parseTime } from '../format/time';
import type { Message } from '../realtime/snapshot';
import { channelMessages } from '../realtime/snapshotIntake';

export interface ConversationQuery {
	/** The trimmed input. */
	q: string;
	searching: boolean;
	/** A leading "@": only the peer's username counts. */
	exact: boolean;
	needle: string;
}

export function conversationQuery(input: string): ConversationQuery {
	const q = input.trim();
	const exact = q.startsWith('@');
	return { q, searching: q !== '', exact, needle: (exact ? q.slice(1) : q).toLowerCase() };
}

export interface ConversationRow {
	dm: Conversation;
	last: Message | null;
}

/** The conversation's message with the highest sequence number (the first of equals). */
function lastOf(messages: readonly Message[], channelId: string): Message | null {
	let last: Message | null = null;
	for (const message of channelMessages(messages, channelId)) if (last === null || message.seq > last.seq) last = message;
	return last;
}

/** The time a row is ordered and labelled by: its last message's, else the conversation's. */
export function rowTime(row: ConversationRow): string | null {
	return row.last?.created_at ?? row.dm.created_at;
}

function matches(row: ConversationRow, query: ConversationQuery): boolean {
	if (!query.searching) return true;
	if (row.dm.other.username.toLowerCase().includes(query.needle)) return true;
	if (query.exact) return false;
	return (
		displayName(row.dm.other).toLowerCase().includes(query.needle) ||
		(row.last?.body.toLowerCase().includes(query.needle) ?? false)
	);
}

export function conversationRows(
	dms: readonly Conversation[],
	messages: readonly Message[],
	query: ConversationQuery
): ConversationRow[] {
	return dms
		.map((dm) => ({ dm, last: lastOf(messages, dm.channel_id) }))
		.filter((row) => matches(row, query))
		.sort((a, b) => (parseTime(rowTime(b)) ?? 0) - (parseTime(rowTime(a)) ?? 0));
}

/** The people found who are not the peer of a listed conversation. */
export function newContacts(hits: readonly Person[], dms: readonly Conversation[]): Person[] {
	const peers = new Set(dms.map((dm) => dm.other.user_id));
	return hits.filter((hit) => !peers.has(hit.id));
}

const ATTACHMENT_WORDS: Record<string, string> = {
	voice: 'Голосовое сообщение',
	photo: 'Фото',
	video: 'Видео',
	animation: 'GIF',
	sticker: 'Стикер'
};

/** What a row shows of its last message: the text, else what the message carries. */
export function messagePreview(message: Message): string {
	if (message.body.trim() !== '') return message.body;
	if (message.sticker_id) return 'Стикер';
	const first = message.attachments[0];
	if (!first) return '';
	return ATTACHMENT_WORDS[first.kind] ?? (first.filename || 'Вложение');
}
