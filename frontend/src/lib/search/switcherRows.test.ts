import { describe, expect, it } from 'vitest';
import type { Channel, Conversation, Member, MessageHit } from '../api/records';
import type { Message } from '../realtime/snapshot';
import { headingAt, localQuery, serverQuery, switcherRows, type SwitcherSources } from './switcherRows';

const channel = (name: string): Channel => ({ id: `c-${name}`, workspace_id: 'w1', name, kind: 'standard' });
const member = (id: string, username: string, first_name = '', last_name = ''): Member =>
	({ user_id: id, username, first_name, last_name, has_avatar: false }) as Member;
const dm = (id: string, username: string): Conversation =>
	({ channel_id: `d-${id}`, created_at: '', other: { user_id: id, username, first_name: '', last_name: '', has_avatar: false } }) as Conversation;
const message = (n: number, body: string, deleted = false): Message =>
	({ id: `m${n}`, client_msg_id: `k${n}`, channel_id: 'c-general', body, deleted_at: deleted ? '2026-01-01' : null }) as Message;
const hit = (id: string): MessageHit =>
	({ message_id: id, channel_id: 'c-general', seq: 1, body: 'found', author_id: 'u2', author_username: 'bob',
		author_first_name: '', author_last_name: '', created_at: '' });

const SOURCES: SwitcherSources = {
	channels: [channel('general'), channel('random'), channel('design')],
	members: [member('u1', 'alice', 'Alice', 'Adams'), member('u2', 'bob', 'Bob', 'Brown'), member('u3', 'dan')],
	dms: [dm('u2', 'bob'), dm('u4', 'erin')],
	messages: [],
	selfId: 'u1',
	foundPeople: [],
	foundHits: []
};

const keys = (input: string, change: Partial<SwitcherSources> = {}) => switcherRows(input, { ...SOURCES, ...change }).map((row) => row.key);

describe('queries', () => {
	it.each([
		{ input: '  Bob ', local: 'bob', server: 'Bob' },
		{ input: '@bo', local: '@bo', server: 'bo' },
		{ input: '@@x', local: '@@x', server: '@x' }
	])('$input', ({ input, local, server }) => {
		expect(localQuery(input)).toBe(local);
		expect(serverQuery(input)).toBe(server);
	});
});

describe('switcherRows', () => {
	it('lists every channel, then the people without the user and without repeats, for an empty query', () => {
		expect(keys('')).toEqual([
			'channel:c-general', 'channel:c-random', 'channel:c-design', 'person:u2', 'person:u3', 'person:u4'
		]);
	});

	it.each([
		{ name: 'channel names', input: 'an', want: ['channel:c-random', 'person:u3'] },
		{ name: 'display names', input: 'brown', want: ['person:u2'] },
		// People without names are shown as "@username", so "@d" finds dan but not erin.
		{ name: 'an "@" matches the display name of nameless people', input: '@d', want: ['person:u3'] },
		{ name: 'case folded', input: 'GEN', want: ['channel:c-general'] }
	])('matches $name', ({ input, want }) => {
		expect(keys(input)).toEqual(want);
	});

	it('adds the server people that are neither the user nor listed locally, also those the filter left out', () => {
		const foundPeople = [
			{ id: 'u1', username: 'alice', first_name: '', last_name: '', has_avatar: false },
			{ id: 'u3', username: 'dan', first_name: '', last_name: '', has_avatar: false },
			{ id: 'u9', username: 'zed', first_name: '', last_name: '', has_avatar: true }
		];
		const rows = switcherRows('zz', { ...SOURCES, foundPeople });
		expect(rows.map((row) => row.key)).toEqual(['person:u9']);
		expect(rows[0]).toMatchObject({ username: 'zed', hasAvatar: true, userId: 'u9' });
	});

	it('shows server hits instead of local messages, and local ones only for two characters or more', () => {
		const messages = [message(1, 'plan A'), message(2, 'no'), message(3, 'Plan B', true), message(4, 'the plan')];
		expect(keys('pl', { channels: [], members: [], dms: [], messages })).toEqual(['message:k4', 'message:k1']);
		expect(keys('p', { channels: [], members: [], dms: [], messages })).toEqual([]);
		expect(keys('pl', { channels: [], members: [], dms: [], messages, foundHits: [hit('m7')] })).toEqual(['hit:m7']);
	});

	it('keeps the newest eight local messages, newest first', () => {
		const messages = Array.from({ length: 12 }, (_, i) => message(i, `note ${i}`));
		expect(keys('note', { channels: [], members: [], dms: [], messages })).toEqual(
			[11, 10, 9, 8, 7, 6, 5, 4].map((n) => `message:k${n}`)
		);
	});

	it('never gives more than 24 rows', () => {
		const channels = Array.from({ length: 30 }, (_, i) => channel(`c${i}`));
		expect(keys('', { channels })).toHaveLength(24);
	});
});

describe('headingAt', () => {
	it('heads the first row of each kind, hits counting as messages', () => {
		const rows = switcherRows('', { ...SOURCES, channels: [channel('a'), channel('b')], dms: [], foundHits: [hit('m1'), hit('m2')] });
		expect(rows.map((_, i) => headingAt(rows, i))).toEqual(['КАНАЛЫ', null, 'ЛЮДИ', null, 'СООБЩЕНИЯ', null]);
	});
});
