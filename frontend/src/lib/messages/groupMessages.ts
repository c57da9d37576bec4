// The message list's rows: day dividers by the reader's calendar day, and author groups that
// hold while one person keeps writing within five minutes.
import { dayLabel, parseTime } from '../format/time';
import type { Message } from '../realtime/snapshot';

export const GROUP_WINDOW_MS = 300_000;

export interface Row {
	message: Message;
	/** The day divider's label, or null when the row continues the previous message's day. */
	day: string | null;
	groupStart: boolean;
}

interface Stamp {
	time: number;
	/** The reader's calendar day, one number per day. */
	day: number;
}

// The list groups its window of rows again on every state, and almost all of them are the message
// objects it held: each one's time and day are worked out once. One not yet stamped by the server
// counts as now, which moves on, so it is worked out each time.
const stamps = new WeakMap<Message, Stamp>();

function stampOf(message: Message): Stamp {
	const known = stamps.get(message);
	if (known !== undefined) return known;
	const parsed = parseTime(message.created_at);
	const time = parsed ?? Date.now();
	const date = new Date(time);
	const stamp = { time, day: date.getFullYear() * 512 + date.getMonth() * 32 + date.getDate() };
	if (parsed !== null) stamps.set(message, stamp);
	return stamp;
}

/**
 * Rows for `messages` from index `from` on; the message before `from`, when there is one, only
 * decides whether the first row opens a day and a group. A long history then costs the rows shown.
 */
export function groupMessages(messages: readonly Message[], from = 0): Row[] {
	const rows: Row[] = [];
	const before = messages[from - 1];
	let previous: { message: Message; stamp: Stamp } | null = before ? { message: before, stamp: stampOf(before) } : null;
	for (let i = from; i < messages.length; i++) {
		const message = messages[i];
		const stamp = stampOf(message);
		const day = previous === null || previous.stamp.day !== stamp.day ? dayLabel(message.created_at) : null;
		// A clock that went backwards (a negative gap) keeps the group too.
		const continues =
			previous !== null &&
			previous.message.author_id === message.author_id &&
			day === null &&
			stamp.time - previous.stamp.time < GROUP_WINDOW_MS;
		rows.push({ message, day, groupStart: !continues });
		previous = { message, stamp };
	}
	return rows;
}
