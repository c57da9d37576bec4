import { describe, expect, it } from 'vitest';
import type { Conversation, Person } from '../api/records';
import type { Message } from '../realtime/snapshot';
import { attachment } from '../attachments/testing';
import { message as sent } from '../messages/testing';
import { conversationQuery, conversationRows, messagePreview, newContacts } from './conversations';

function dm(id: string, username: string, first_name: string, created_at: string): Conversation {
	return {
		channel_id: id,
		created_at,
		other: { user_id: `u-${username}`, username, first_name, last_name: '', has_avatar: false, presence_mode: 'online', last_seen_at: null },
		common_workspaces: []
	};
}

const message = (channel_id: string, seq: number, body: string, created_at: string) =>
	({ id: `${channel_id}-${seq}`, channel_id, seq, body, created_at }) as Message;

const dms = [
	dm('d-bob', 'bob', 'Bob', '2026-01-01T00:00:00Z'),
	dm('d-ann', 'annie', 'Anna', '2026-01-03T00:00:00Z'),
	dm('d-max', 'maxim', 'Максим', '2026-01-02T00:00:00Z')
];
const messages = [
	message('d-bob', 2, 'Lunch at noon?', '2026-01-05T12:00:00Z'),
	message('d-bob', 1, 'about annie', '2026-01-04T00:00:00Z'),
	message('d-max', 1, 'Привет', '2026-01-01T10:00:00Z')
];

describe('the conversation list', () => {
	it('orders by the last message, else the conversation’s own time, newest first', () => {
		const rows = conversationRows(dms, messages, conversationQuery(''));
		expect(rows.map((row) => [row.dm.channel_id, row.last?.body ?? null])).toEqual([
			['d-bob', 'Lunch at noon?'],
			['d-ann', null],
			['d-max', 'Привет']
		]);
	});

	it.each([
		{ input: '  ', ids: ['d-bob', 'd-ann', 'd-max'] },
		{ input: 'ann', ids: ['d-ann'] },
		{ input: '@ANN', ids: ['d-ann'] },
		{ input: 'макс', ids: ['d-max'] },
		{ input: '@макс', ids: [] },
		{ input: 'LUNCH', ids: ['d-bob'] },
		{ input: '@lunch', ids: [] },
		// Only the last message counts, not an older one that named annie.
		{ input: 'about', ids: [] },
		{ input: '@', ids: ['d-bob', 'd-ann', 'd-max'] }
	])('"$input" keeps $ids', ({ input, ids }) => {
		expect(conversationRows(dms, messages, conversationQuery(input)).map((row) => row.dm.channel_id)).toEqual(ids);
	});

	it('reads the query', () => {
		expect(conversationQuery('  @Bob ')).toEqual({ q: '@Bob', searching: true, exact: true, needle: 'bob' });
		expect(conversationQuery('Bob')).toEqual({ q: 'Bob', searching: true, exact: false, needle: 'bob' });
	});

	it('counts as new contacts only people without a conversation', () => {
		const person = (id: string) => ({ id }) as Person;
		expect(newContacts([person('u-bob'), person('u-zoe')], dms).map((hit) => hit.id)).toEqual(['u-zoe']);
	});

	it.each([
		{ what: 'a text', extra: { body: 'Привет' }, shown: 'Привет' },
		{ what: 'a voice note', extra: { body: '', attachments: [attachment('a-1', 'voice')] }, shown: 'Голосовое сообщение' },
		{ what: 'a photo with a caption', extra: { body: 'вид', attachments: [attachment('a-1', 'photo')] }, shown: 'вид' },
		{ what: 'a photo', extra: { body: ' ', attachments: [attachment('a-1', 'photo')] }, shown: 'Фото' },
		{ what: 'a sticker', extra: { body: '', sticker_id: 's-1' }, shown: 'Стикер' },
		{ what: 'a file', extra: { body: '', attachments: [attachment('a-1', 'file', { filename: 'plan.pdf' })] }, shown: 'plan.pdf' },
		{ what: 'a file without a name', extra: { body: '', attachments: [attachment('a-1', 'file', { filename: '' })] }, shown: 'Вложение' }
	])('previews $what as "$shown"', ({ extra, shown }) => {
		expect(messagePreview(sent(extra))).toBe(shown);
	});
});
