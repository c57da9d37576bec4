import { describe, expect, it } from 'vitest';
import type { NotificationItem } from '../realtime/notifications';
import { mentionCounts } from './mentionCounts';

const note = (id: string, kind: string, channel_id: string, read_at: string | null = null): NotificationItem => ({
	id, kind, channel_id, message_id: `m-${id}`, author_username: 'bob', body: 'hi', created_at: '2026-01-05T09:00:00Z', read_at
});

describe('mentionCounts', () => {
	it.each<[string, Record<string, number>, Record<string, number>, NotificationItem[], Record<string, number>]>([
		['the engine alone without notifications', { a: 2 }, { a: 5 }, [], { a: 2 }],
		['a mention the engine has not counted yet shows at once', {}, { a: 1 }, [note('1', 'mention', 'a')], { a: 1 }],
		['a role mention too', { b: 1 }, { a: 1, b: 1 }, [note('1', 'role_mention', 'a')], { a: 1, b: 1 }],
		['counted once the engine has it: the larger count wins', { a: 2 }, { a: 3 }, [note('1', 'mention', 'a'), note('2', 'mention', 'a')], { a: 2 }],
		['more unread mentions than the engine knows of', { a: 1 }, { a: 2 }, [note('1', 'mention', 'a'), note('2', 'mention', 'a')], { a: 2 }],
		['read ones and other kinds do not count', {}, { a: 1, d: 1, t: 1 }, [note('1', 'mention', 'a', '2026-01-05T09:01:00Z'), note('2', 'dm', 'd'), note('3', 'thread_reply', 't')], {}],
		// The channel was read here: the engine's count waits for the next sync, the notification for the server's answer.
		['a channel read here shows no mention at once', { a: 1 }, {}, [note('1', 'mention', 'a')], {}],
		// A sync read the heads after another device read the channel; the inbox still lists the mention unread.
		['a channel read elsewhere drops the notification once the engine has the heads', { b: 1 }, { b: 2 }, [note('1', 'mention', 'a')], { b: 1 }]
	])('%s', (_, engine, unread, items, expected) => {
		expect(mentionCounts(engine, unread, items)).toEqual(expected);
	});
});
