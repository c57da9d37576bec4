// Every snapshot brings every message as a new object. A message that did not change keeps the
// object the list already shows, and a row whose message, day divider and group start all stayed
// keeps its row object, so the list does not work that row out again: one new message on a long
// list then costs the new row and at most the one before it, not all of them.
import type { Row } from './groupMessages';
import { sameMessage } from '../realtime/sameMessage';
import type { Message } from '../realtime/snapshot';

/**
 * Keeps remembering the messages and rows of the last call (by `client_msg_id`) for the next one.
 * Each call changes only the entries that changed: on a long window one new message then costs a
 * look-up per row, not a map of them all anew.
 */
export class MessageReuse {
	private known = new Map<string, Message>();
	private shownRows = new Map<string, Row>();

	reuse(messages: readonly Message[]): Message[] {
		const kept = messages.map((message) => {
			const previous = this.known.get(message.client_msg_id);
			const chosen = previous !== undefined && sameMessage(previous, message) ? previous : message;
			if (chosen !== previous) this.known.set(message.client_msg_id, chosen);
			return chosen;
		});
		// More entries than messages: some left the list, and are let go of.
		if (this.known.size > kept.length) this.known = new Map(kept.map((message) => [message.client_msg_id, message]));
		return kept;
	}

	/** `rows` of messages from `reuse`, with each row that equals the one shown before being that very object. */
	keepRows(rows: readonly Row[]): Row[] {
		const kept = rows.map((row) => {
			const previous = this.shownRows.get(row.message.client_msg_id);
			const same =
				previous !== undefined &&
				previous.message === row.message &&
				previous.day === row.day &&
				previous.groupStart === row.groupStart;
			if (same) return previous;
			this.shownRows.set(row.message.client_msg_id, row);
			return row;
		});
		if (this.shownRows.size > kept.length) this.shownRows = new Map(kept.map((row) => [row.message.client_msg_id, row]));
		return kept;
	}
}
