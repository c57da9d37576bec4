// The side panels' page operations on a page state, the server and the engine stood in for.
import { get } from 'svelte/store';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ServerApi } from '../api/serverApi';
import { sendMessage } from '../engine/client';
import { PageState } from '../messenger/pageState.svelte';
import { notifications, setNotifications, type NotificationItem } from '../realtime/notifications';
import { Panels } from './panels.svelte';

vi.mock('../engine/client', () => ({
	connect: vi.fn(async () => {}),
	disconnect: vi.fn(async () => {}),
	trackChannels: vi.fn(async () => {}),
	sendMessage: vi.fn(async () => {}),
	subscribe: vi.fn(),
	setToken: vi.fn(),
	loadOlder: vi.fn(),
	markRead: vi.fn()
}));

function openPage() {
	const page = new PageState({ listed: () => [], push: () => {}, back: () => {} }, () => {});
	page.place.signedIn({ token: 'tok', user: { id: 'u-alice' }, refresh_token: 'r' });
	// The open thread, as far as the panels read it.
	const thread = { channelId: null as string | null };
	return { page, thread, panels: new Panels(page.place, page.navigation, page.overlays, thread) };
}

const item = (id: string, read_at: string | null) =>
	({ id, kind: 'mention', channel_id: 'c1', message_id: `m-${id}`, author_username: 'bob', body: 'hi', created_at: '2026-01-05T09:00:00Z', read_at }) as NotificationItem;

beforeEach(() => {
	vi.spyOn(ServerApi, 'listNotifications').mockResolvedValue({ items: [], unread: 0 });
	vi.spyOn(ServerApi, 'getReadState').mockResolvedValue([]);
	vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('notifications', () => {
	it('opens an unread notification marking it read, a read one without a read request', async () => {
		const { page, panels } = openPage();
		const open = vi.spyOn(page.navigation, 'openDeepLink').mockResolvedValue();
		page.overlays.open('notifications');
		await panels.openNotification(item('n1', null));
		await panels.openNotification(item('n2', '2026-01-05T10:00:00Z'));
		expect(page.overlays.isOpen('notifications')).toBe(false);
		expect(open.mock.calls).toEqual([
			[{ channelId: 'c1', messageId: 'm-n1', notificationId: 'n1' }],
			[{ channelId: 'c1', messageId: 'm-n2', notificationId: null }]
		]);
	});

	it('loads the chosen tab and keeps the list when the load fails', async () => {
		const { panels } = openPage();
		vi.mocked(ServerApi.listNotifications).mockResolvedValueOnce({ items: [item('n1', null)], unread: 1 });
		await panels.filterNotifications('mentions');
		expect(vi.mocked(ServerApi.listNotifications)).toHaveBeenLastCalledWith('tok', true);
		expect([panels.notificationFilter, get(notifications).unread]).toEqual(['mentions', 1]);
		vi.mocked(ServerApi.listNotifications).mockRejectedValueOnce(new Error('500: down'));
		await panels.filterNotifications('all');
		expect(vi.mocked(ServerApi.listNotifications)).toHaveBeenLastCalledWith('tok', false);
		expect(get(notifications).items.map((listed) => listed.id)).toEqual(['n1']);
	});

	it('marks everything read here, on the Android tray and on the server, whose count wins', async () => {
		const clearNotifications = vi.fn();
		vi.stubGlobal('QueltPush', { clearNotifications, refresh: vi.fn(), token: vi.fn(), pendingDeepLink: vi.fn() });
		vi.spyOn(ServerApi, 'postNotificationsRead').mockResolvedValue(3);
		setNotifications({ items: [item('n1', null), item('n2', null)], unread: 2 });
		const { panels } = openPage();
		const marking = panels.markAllNotificationsRead();
		expect(get(notifications)).toMatchObject({ unread: 0 });
		expect(get(notifications).items.every((listed) => listed.read_at !== null)).toBe(true);
		await marking;
		expect(clearNotifications).toHaveBeenCalledOnce();
		expect(vi.mocked(ServerApi.postNotificationsRead)).toHaveBeenCalledWith('tok', { all: true });
		expect(get(notifications).unread).toBe(3);
	});
});

describe('thread replies', () => {
	it('go to the open thread without a quote; a sticker goes with an empty body', () => {
		const { thread, panels } = openPage();
		panels.sendThreadReply('no thread open', []);
		thread.channelId = 't1';
		panels.sendThreadReply('On it', []);
		panels.sendThreadReply('See file', ['a1']);
		panels.sendThreadSticker('s-sun');
		expect(vi.mocked(sendMessage).mock.calls).toEqual([
			['t1', { body: 'On it' }],
			['t1', { body: 'See file', attachment_ids: ['a1'] }],
			['t1', { body: '', sticker_id: 's-sun' }]
		]);
	});
});
