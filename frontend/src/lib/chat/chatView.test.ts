import { describe, expect, it } from 'vitest';
import type { Channel, Conversation } from '../api/records';
import type { Chat } from '../messenger/chats';
import { message, pending } from '../messages/testing';
import { channelLabelOf, draftOf, lastEditable, oldestSeq, pinnedText, readOnlyOf, replyShown, typingLine } from './chatView';

const channel = (extra: Partial<Channel> = {}): Channel => ({ id: 'c-1', workspace_id: 'w-1', name: 'general', kind: 'standard', ...extra });
const DM: Chat = { id: 'd-1', workspace_id: '', name: '', kind: 'dm' };
const conversation = { channel_id: 'd-1', other: { username: 'bob' } } as Conversation;
const AUTHORS = {
	'u-alice': { username: 'alice', first_name: 'Алиса', last_name: '' },
	'u-bob': { username: 'bob', first_name: '', last_name: '' },
	'u-carol': { username: 'carol', first_name: 'Кэрол', last_name: 'Ли' }
};
const REPLY = { message_id: 'm-1', author_id: 'u-bob', excerpt: 'hi', deleted: false };

describe('channelLabelOf', () => {
	it.each([
		{ chat: channel(), dms: [], label: '#general' },
		{ chat: DM, dms: [conversation], label: '@bob' },
		{ chat: DM, dms: [], label: 'Личное сообщение' }
	])('$label', ({ chat, dms, label }) => {
		expect(channelLabelOf(chat, dms)).toBe(label);
	});
});

describe('readOnlyOf', () => {
	it.each([
		{ chat: channel({ can_post: false, kind: 'broadcast' }), readonly: true, text: 'Канал только для объявлений — вы можете читать.' },
		{ chat: channel({ can_post: false, kind: 'private' }), readonly: true, text: 'В этом канале можно только читать.' },
		{ chat: channel({ can_post: true, kind: 'broadcast' }), readonly: false, text: '' },
		{ chat: channel({ can_post: null }), readonly: false, text: '' },
		{ chat: DM, readonly: false, text: '' }
	])('$chat.kind, can_post $chat.can_post → $readonly', ({ chat, readonly, text }) => {
		expect(readOnlyOf(chat)).toEqual({ readonly, readonlyText: text });
	});
});

describe('typingLine', () => {
	it.each<{ typing: Record<string, number> | undefined; line: string }>([
		{ typing: undefined, line: '' },
		{ typing: { 'u-alice': 1 }, line: '' },
		{ typing: { 'u-bob': 1 }, line: '\u2068@bob\u2069 печатает…' },
		{ typing: { 'u-alice': 1, 'u-bob': 1, 'u-carol': 1 }, line: '\u2068@bob\u2069, \u2068Кэрол Ли\u2069 печатают…' },
		{ typing: { 'u-ghost': 1 }, line: 'Кто-то печатает…' }
	])('$line', ({ typing, line }) => {
		expect(typingLine(typing, 'u-alice', AUTHORS)).toBe(line);
	});
});

describe('replyShown', () => {
	it.each([
		{ reply: undefined, shown: null },
		{ reply: REPLY, shown: { author: '@bob', excerpt: 'hi', deleted: false } },
		{ reply: { ...REPLY, author_id: null, deleted: true }, shown: { author: 'Сообщение', excerpt: 'hi', deleted: true } },
		{ reply: { ...REPLY, author_id: 'u-ghost' }, shown: { author: 'Сообщение', excerpt: 'hi', deleted: false } }
	])('$shown.author', ({ reply, shown }) => {
		expect(replyShown(reply, AUTHORS)).toEqual(shown);
	});
});

describe('draftOf', () => {
	it.each([
		{ reply: undefined, ids: [], draft: { body: 'x' } },
		{ reply: REPLY, ids: [], draft: { body: 'x', reply_to: REPLY } },
		{ reply: undefined, ids: ['a-1', 'a-2'], draft: { body: 'x', attachment_ids: ['a-1', 'a-2'] } }
	])('$draft', ({ reply, ids, draft }) => {
		// Compared as JSON: a key with an undefined value would still be a key there is no value for.
		expect(JSON.stringify(draftOf('x', reply, ids))).toBe(JSON.stringify(draft));
	});
});

describe('lastEditable and oldestSeq', () => {
	it('skips other authors, unsent and deleted messages', () => {
		const mine = message({ author_id: 'u-alice' });
		const list = [mine, message({ author_id: 'u-alice', deleted_at: 'x' }), pending({ author_id: 'u-alice' }), message({ author_id: 'u-bob' })];
		expect(lastEditable(list, 'u-alice')).toBe(mine.id);
		expect(lastEditable([message({ author_id: 'u-bob' })], 'u-alice')).toBeNull();
	});

	it.each([
		{ seqs: [12, 10, 0, 11], oldest: 10 },
		{ seqs: [0, 0], oldest: null },
		{ seqs: [], oldest: null }
	])('seqs $seqs → $oldest', ({ seqs, oldest }) => {
		expect(oldestSeq(seqs.map((seq) => message({ seq })))).toBe(oldest);
	});
});

describe('pinnedText', () => {
	it('gives the held body, else a note that it lies outside the local history', () => {
		const held = message({ body: 'правила' });
		expect(pinnedText(channel({ pinned_message_id: held.id }), [held])).toBe('правила');
		expect(pinnedText(channel({ pinned_message_id: 'm-old' }), [held])).toBe('сообщение вне локальной истории');
		expect(pinnedText(channel(), [held])).toBeNull();
	});
});
