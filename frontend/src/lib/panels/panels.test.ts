// The side panels' page operations on a page state, the server and the engine stood in for.
import { get } from 'svelte/store';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ServerApi } from '../api/serverApi';
import type { Conversation } from '../api/records';
import { PageState } from '../messenger/pageState.svelte';
import { notifications, setNotifications, type NotificationItem } from '../realtime/notifications';
import { threads } from '../realtime/threads';
import { Panels } from './panels.svelte';

vi.mock('../engine/client', () => ({
	connect: vi.fn(async () => {}),
	disconnect: vi.fn(async () => {}),
	trackChannels: vi.fn(async () => {}),
	subscribe: vi.fn(),
	setToken: vi.fn(),
	loadOlder: vi.fn(),
	markRead: vi.fn()
}));

const dave: Conversation = {
	channel_id: 'd-dave',
	created_at: '2026-01-01T00:00:00Z',
	other: { user_id: 'u-dave', username: 'dave', first_name: 'Dave', last_name: '', has_avatar: false, presence_mode: 'online', last_seen_at: null },
	common_workspaces: []
};

function openPage() {
	const page = new PageState({ listed: () => [], push: () => {}, back: () => {} }, () => {});
	page.session = { token: 'tok', user: { id: 'u-alice' }, refresh_token: 'r' };
	const alert = vi.fn();
	return { page, panels: new Panels(page, alert), alert };
}

const item = (id: string, read_at: string | null) =>
	({ id, kind: 'mention', channel_id: 'c1', message_id: `m-${id}`, author_username: 'bob', body: 'hi', created_at: '2026-01-05T09:00:00Z', read_at }) as NotificationItem;

beforeEach(() => {
	vi.spyOn(ServerApi, 'listNotifications').mockResolvedValue({ items: [], unread: 0 });
	vi.spyOn(ServerApi, 'getReadState').mockResolvedValue([]);
	vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('starting a conversation', () => {
	it.each([
		{ error: new Error('404: {"error":"not found"}'), text: '@nobody не найден' },
		{ error: new Error('429: slow down'), text: '429: slow down' }
	])('alerts "$text" for a refusal', async ({ error, text }) => {
		vi.spyOn(ServerApi, 'postDm').mockRejectedValue(error);
		const { panels, alert } = openPage();
		await panels.startConversation('nobody');
		expect(alert).toHaveBeenCalledExactlyOnceWith(text);
	});

	it('appends a new conversation, reconnects the engine and opens it; a known one only opens', async () => {
		vi.spyOn(ServerApi, 'postDm').mockResolvedValue(dave);
		const { page, panels } = openPage();
		const connect = vi.spyOn(page, 'connectEngine');
		await panels.startConversation('dave');
		await panels.startConversation('dave');
		expect([page.dms.map((dm) => dm.channel_id), page.view, page.current?.id]).toEqual([['d-dave'], 'dms', 'd-dave']);
		expect(connect).toHaveBeenCalledOnce();
	});
});

describe('notifications', () => {
	it('opens an unread notification marking it read, a read one without a read request', async () => {
		const { page, panels } = openPage();
		const open = vi.spyOn(page, 'openDeepLink').mockResolvedValue();
		page.open.notifications = true;
		await panels.openNotification(item('n1', null));
		await panels.openNotification(item('n2', '2026-01-05T10:00:00Z'));
		expect(page.open.notifications).toBe(false);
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

describe('the thread list', () => {
	it('loads once per workspace channel, never for a conversation', async () => {
		const listThreads = vi.spyOn(ServerApi, 'listThreads').mockResolvedValue([
			{ id: 't1', workspace_id: 'w1', name: 't', parent_channel_id: 'c1', root_message_id: 'm1', reply_count: 4, last_reply_at: null }
		]);
		const { page, panels } = openPage();
		page.current = { id: 'c1', workspace_id: 'w1', name: 'general', kind: 'standard' };
		await panels.chatChanged();
		await panels.chatChanged();
		page.view = 'dms';
		page.current = { id: 'd1', workspace_id: '', name: '', kind: 'dm' };
		await panels.chatChanged();
		expect(listThreads.mock.calls).toEqual([['tok', 'w1', 'c1']]);
		expect(get(threads).m1.reply_count).toBe(4);
	});
});
