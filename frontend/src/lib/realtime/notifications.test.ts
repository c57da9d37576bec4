import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
	markNotificationsRead,
	noNotifications,
	notifications,
	pushNotification,
	setNotifications,
	setNotificationsUnread,
	type NotificationItem
} from './notifications';

function item(id: string, channel_id = 'c1', read_at: string | null = null): NotificationItem {
	return {
		id,
		kind: 'mention',
		channel_id,
		message_id: `m-${id}`,
		author_username: 'bob',
		body: 'hi',
		created_at: '2025-03-01T09:00:00Z',
		read_at
	};
}

const ids = () => get(notifications).items.map((entry) => entry.id);

beforeEach(() => notifications.set(noNotifications()));

describe('pushNotification', () => {
	it('keeps the newest 50: the 51st frame pushes the oldest out', () => {
		for (let n = 1; n <= 51; n += 1) pushNotification(item(`n${n}`));
		expect(ids()).toHaveLength(50);
		expect(ids()[0]).toBe('n51');
		expect(ids()).not.toContain('n1');
		expect(get(notifications).unread).toBe(51);
	});

	it('an id already listed moves to the front, once, and still raises unread', () => {
		setNotifications({ items: [item('a'), item('b')], unread: 0 });
		pushNotification({ ...item('b'), body: 'new', extra: 1 });
		expect(ids()).toEqual(['b', 'a']);
		expect(get(notifications).items[0]).toMatchObject({ body: 'new', extra: 1 });
		expect(get(notifications).unread).toBe(1);
	});
});

describe('markNotificationsRead', () => {
	beforeEach(() => {
		vi.useFakeTimers();
		vi.setSystemTime(new Date('2025-03-01T10:00:00Z'));
	});
	afterEach(() => vi.useRealTimers());

	const list = () => [item('a', 'c1'), item('b', 'c2'), item('c', 'c1', '2025-02-01T00:00:00Z'), item('d', 'c1')];
	const readIds = () => get(notifications).items.filter((entry) => entry.read_at).map((entry) => entry.id);

	it.each([
		['by ids', { ids: ['a', 'c'] }, 5, ['a', 'c'], 4],
		['by channel', { channelId: 'c1' }, 5, ['a', 'c', 'd'], 3],
		['all', undefined, 5, ['a', 'b', 'c', 'd'], 2],
		['by channel, with fewer unread counted than changed', { channelId: 'c1' }, 1, ['a', 'c', 'd'], 0]
	] as const)('%s', (_name, filter, unread, read, unreadAfter) => {
		setNotifications({ items: list(), unread });
		markNotificationsRead(filter);
		expect(readIds()).toEqual(read);
		expect(get(notifications).unread).toBe(unreadAfter);
	});

	it('stamps the current time on newly read items only', () => {
		setNotifications({ items: list(), unread: 3 });
		markNotificationsRead();
		const stamps = Object.fromEntries(get(notifications).items.map((entry) => [entry.id, entry.read_at]));
		expect(stamps).toEqual({
			a: '2025-03-01T10:00:00.000Z',
			b: '2025-03-01T10:00:00.000Z',
			c: '2025-02-01T00:00:00Z',
			d: '2025-03-01T10:00:00.000Z'
		});
	});
});

describe('setNotificationsUnread', () => {
	it('replaces the count only', () => {
		setNotifications({ items: [item('a')], unread: 1 });
		setNotificationsUnread(7);
		expect(get(notifications)).toEqual({ items: [item('a')], unread: 7 });
	});
});
