import { describe, expect, it } from 'vitest';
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
});
