import { describe, expect, it } from 'vitest';
import type { Message } from '../realtime/snapshot';
import { groupMessages } from './groupMessages';
import { MessageReuse } from './messageReuse';
import { message } from './testing';

const copy = <T>(value: T): T => JSON.parse(JSON.stringify(value));

describe('MessageReuse', () => {
	it('keeps the shown object of an unchanged message and takes every changed one', () => {
		const reuse = new MessageReuse();
		const a = message();
		const b = message({ reply_to: { message_id: 'm-x', author_id: null, excerpt: 'x', deleted: false } });
		const c = message();
		const [firstA, firstB, firstC] = reuse.reuse([a, b, c]);
		const changes = [
			{ ...copy(a) },
			{ ...copy(b), reply_to: { ...b.reply_to!, deleted: true } },
			{ ...copy(c), status: 'failed' as const }
		];
		const second = reuse.reuse(changes);
		expect(second[0]).toBe(firstA);
		expect(second[1]).toBe(changes[1]);
		expect(second[2]).toBe(changes[2]);
		expect(firstB).toBe(b);
		expect(firstC).toBe(c);
	});

	it.each([
		['body', { body: 'changed' }],
		['edited_at', { edited_at: '2024-01-01T00:00:00Z' }],
		['deleted_at', { deleted_at: '2024-01-01T00:00:00Z' }],
		['seq', { seq: 999 }],
		['id', { id: 'm-server' }],
		['attachments', { attachments: [{ id: 'a' }] }],
		['forwarded_from', { forwarded_from: { message_id: null, author_id: 'u', author_name: 'U', created_at: null } }]
	])('a change of %s is taken', (_field, change) => {
		const reuse = new MessageReuse();
		const m = message();
		reuse.reuse([m]);
		const changed = { ...copy(m), ...change } as typeof m;
		expect(reuse.reuse([changed])[0]).toBe(changed);
	});

	it('lets go of a message that left the list: back equal, it is taken as it comes', () => {
		const reuse = new MessageReuse();
		const [a, b] = [message(), message()];
		reuse.reuse([a, b]);
		reuse.reuse([copy(b)]);
		const back = copy(a);
		expect(reuse.reuse([back, copy(b)])[0]).toBe(back);
	});
});

describe('MessageReuse rows', () => {
	const rowsOf = (reuse: MessageReuse, messages: Message[]) => reuse.keepRows(groupMessages(reuse.reuse(messages)));
	const bob = (minute: number, extra: Partial<Message> = {}) =>
		message({ author_id: 'u-bob', created_at: `2024-03-06T09:${String(minute).padStart(2, '0')}:00Z`, ...extra });

	it('keeps every row object of an unchanged history and of the rows above a new last message', () => {
		const reuse = new MessageReuse();
		const history = [bob(0), bob(1), bob(2)];
		const first = rowsOf(reuse, history);
		const again = rowsOf(reuse, copy(history));
		again.forEach((row, i) => expect(row).toBe(first[i]));
		const grown = rowsOf(reuse, [...copy(history), bob(3)]);
		grown.slice(0, 3).forEach((row, i) => expect(row).toBe(first[i]));
		expect(grown[3].groupStart).toBe(false);
	});

	it('gives a new row object to a changed message and to a row whose group start changed', () => {
		const reuse = new MessageReuse();
		const [a, b, c] = [bob(0), bob(1, { author_id: 'u-alice' }), bob(2)];
		const first = rowsOf(reuse, [a, b, c]);
		expect(first[2].groupStart).toBe(true);
		// b leaves: c now continues a's group.
		const next = rowsOf(reuse, [copy(a), copy(c)]);
		expect(next[0]).toBe(first[0]);
		expect(next[1]).not.toBe(first[2]);
		expect(next[1]).toMatchObject({ message: first[2].message, groupStart: false });
		const edited = rowsOf(reuse, [{ ...copy(a), body: 'edited' }, copy(c)]);
		expect(edited[0]).not.toBe(next[0]);
		expect(edited[0].message.body).toBe('edited');
		expect(edited[1]).toBe(next[1]);
	});

	it('lets go of a row whose message left the list', () => {
		const reuse = new MessageReuse();
		const [a, b] = groupMessages([bob(0), bob(1)]);
		reuse.keepRows([a, b]);
		reuse.keepRows([b]);
		const back = { ...a };
		expect(reuse.keepRows([back, b])[0]).toBe(back);
	});
});
