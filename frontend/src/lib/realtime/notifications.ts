// The notification list, newest first, and the unread count: the page's REST loads set them,
// notification frames push onto them, and marking read locally changes them.
import { writable } from 'svelte/store';
import type { NotificationRecord } from '../api/records';

/** A notification as the server lists or pushes it; keys the page does not read pass through. */
export type NotificationItem = NotificationRecord & Record<string, unknown>;

export interface Notifications {
	items: NotificationItem[];
	unread: number;
}

export const NOTIFICATIONS_KEPT = 50;

export function noNotifications(): Notifications {
	return { items: [], unread: 0 };
}

export const notifications = writable<Notifications>(noNotifications());

export function pushNotification(item: NotificationItem): void {
	notifications.update(({ items, unread }) => ({
		items: [item, ...items.filter((listed) => listed.id !== item.id)].slice(0, NOTIFICATIONS_KEPT),
		unread: unread + 1
	}));
}

export type NotificationFilter = { ids: readonly string[] } | { channelId: string } | undefined;

function selects(filter: NotificationFilter, item: NotificationItem): boolean {
	if (filter === undefined) return true;
	if ('ids' in filter) return filter.ids.includes(item.id);
	return item.channel_id === filter.channelId;
}

export function markNotificationsRead(filter?: NotificationFilter): void {
	const readAt = new Date().toISOString();
	notifications.update(({ items, unread }) => {
		let changed = 0;
		const marked = items.map((item) => {
			if (item.read_at || !selects(filter, item)) return item;
			changed += 1;
			return { ...item, read_at: readAt };
		});
		return { items: marked, unread: Math.max(0, unread - changed) };
	});
}

export function setNotifications(reply: Notifications): void {
	notifications.set({ items: reply.items, unread: reply.unread });
}

export function setNotificationsUnread(unread: number): void {
	notifications.update((current) => ({ ...current, unread }));
}
