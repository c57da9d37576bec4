// Every state brings every message anew, and almost all of them equal the ones the page holds:
// comparing them is the page's main work per state on a long history.
import { sameJson } from './sameJson';
import type { Message } from './snapshot';

/** Whether two messages read from JSON are equal field by field, as `sameJson` tells it. */
export function sameMessage(a: Message, b: Message): boolean {
	// Written out, the plain fields first: a walk over each object's keys, or a loop over the
	// names, looks every field up by a computed key and takes several times as long.
	return (
		a === b ||
		(a.client_msg_id === b.client_msg_id &&
			a.seq === b.seq &&
			a.status === b.status &&
			a.body === b.body &&
			a.id === b.id &&
			a.channel_id === b.channel_id &&
			a.author_id === b.author_id &&
			a.created_at === b.created_at &&
			a.edited_at === b.edited_at &&
			a.deleted_at === b.deleted_at &&
			a.sticker_id === b.sticker_id &&
			sameJson(a.reply_to, b.reply_to) &&
			sameJson(a.forwarded_from, b.forwarded_from) &&
			sameJson(a.attachments, b.attachments))
	);
}
