// Test support for the message list and the chat pane: messages as the engine snapshot holds them.
import type { Message } from '../realtime/snapshot';

let made = 0;

/** A sent message; `extra` replaces any field. */
export function message(extra: Partial<Message> = {}): Message {
	made += 1;
	return {
		id: `m-${made}`,
		channel_id: 'c-general',
		author_id: 'u-bob',
		client_msg_id: `client:${made}`,
		seq: made,
		body: `message ${made}`,
		status: 'sent',
		created_at: '2024-03-06T09:00:00Z',
		edited_at: null,
		deleted_at: null,
		reply_to: null,
		forwarded_from: null,
		attachments: [],
		sticker_id: null,
		...extra
	};
}

/** A message the server does not have yet. */
export function pending(extra: Partial<Message> = {}): Message {
	return message({ id: null, seq: 0, status: 'sending', created_at: null, ...extra });
}
