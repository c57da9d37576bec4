// Every snapshot brings every message as a new object. A message that did not change keeps the
// object the list already shows, so its row is not worked out again: one new message on a long
// list then costs one row, not all of them.
import type { Message } from '../realtime/snapshot';

const SCALARS = [
	'id',
	'channel_id',
	'author_id',
	'seq',
	'body',
	'status',
	'created_at',
	'edited_at',
	'deleted_at',
	'sticker_id'
] as const satisfies readonly (keyof Message)[];

function same(a: Message, b: Message): boolean {
	for (const key of SCALARS) if (a[key] !== b[key]) return false;
	return (
		JSON.stringify(a.reply_to) === JSON.stringify(b.reply_to) &&
		JSON.stringify(a.forwarded_from) === JSON.stringify(b.forwarded_from) &&
		JSON.stringify(a.attachments) === JSON.stringify(b.attachments)
	);
}

/** Keeps remembering the messages of `known` (by `client_msg_id`) for the next call. */
export class MessageReuse {
	private known = new Map<string, Message>();

	reuse(messages: readonly Message[]): Message[] {
		const next = new Map<string, Message>();
		const kept = messages.map((message) => {
			const previous = this.known.get(message.client_msg_id);
			const chosen = previous !== undefined && same(previous, message) ? previous : message;
			next.set(message.client_msg_id, chosen);
			return chosen;
		});
		this.known = next;
		return kept;
	}
}
