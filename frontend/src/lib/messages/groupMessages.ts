// The message list's rows: day dividers by the reader's calendar day, and author groups that
// hold while one person keeps writing within five minutes.
import { dayLabel, messageTime, sameDay } from '../format/time';
import type { Message } from '../realtime/snapshot';

export const GROUP_WINDOW_MS = 300_000;

export interface Row {
	message: Message;
	/** The day divider's label, or null when the row continues the previous message's day. */
	day: string | null;
	groupStart: boolean;
}

/**
 * Rows for `messages` from index `from` on; the message before `from`, when there is one, only
 * decides whether the first row opens a day and a group. A long history then costs the rows shown.
 */
export function groupMessages(messages: readonly Message[], from = 0): Row[] {
	const rows: Row[] = [];
	const before = messages[from - 1];
	let previous: { message: Message; time: number } | null = before ? { message: before, time: messageTime(before) } : null;
	for (const message of messages.slice(from)) {
		const time = messageTime(message);
		const day = previous === null || !sameDay(previous.time, time) ? dayLabel(message.created_at) : null;
		// A clock that went backwards (a negative gap) keeps the group too.
		const continues =
			previous !== null && previous.message.author_id === message.author_id && day === null && time - previous.time < GROUP_WINDOW_MS;
		rows.push({ message, day, groupStart: !continues });
		previous = { message, time };
	}
	return rows;
}
