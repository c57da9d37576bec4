import { describe, expect, it } from 'vitest';
import type { NotificationItem } from '../realtime/notifications';
import { mentionCounts } from './mentionCounts';

const note = (id: string, kind: string, channel_id: string, read_at: string | null = null): NotificationItem => ({
	id, kind, channel_id, message_id: `m-${id}`, author_username: 'bob', body: 'hi', created_at: '2026-01-05T09:00:00Z', read_at
});

describe('mentionCounts', () => {
	it.each<[string, Record<string, number>, NotificationItem[], Record<string, number>]>([
		['the engine alone without notifications', { a: 2 }, [], { a: 2 }],
		['a mention the engine has not counted yet shows at once', {}, [note('1', 'mention', 'a')], { a: 1 }],
		['a role mention too', { b: 1 }, [note('1', 'role_mention', 'a')], { a: 1, b: 1 }],
		['counted once the engine has it: the larger count wins', { a: 2 }, [note('1', 'mention', 'a'), note('2', 'mention', 'a')], { a: 2 }],
		['more unread mentions than the engine knows of', { a: 1 }, [note('1', 'mention', 'a'), note('2', 'mention', 'a')], { a: 2 }],
		['read ones and other kinds do not count', {}, [note('1', 'mention', 'a', '2026-01-05T09:01:00Z'), note('2', 'dm', 'd'), note('3', 'thread_reply', 't')], {}]
	])('%s', (_, engine, items, expected) => {
		expect(mentionCounts(engine, items)).toEqual(expected);
	});
});
