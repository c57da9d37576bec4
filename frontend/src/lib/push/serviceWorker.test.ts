// @vitest-environment node
// The push service worker, run as the browser runs it: the plain script in a context of its
// own with a fake `self` (registration, clients and the events it listens to).
import { readFileSync } from 'node:fs';
import { runInNewContext } from 'node:vm';
import { describe, expect, it, vi } from 'vitest';

const SCRIPT = readFileSync(new URL('../../../static/firebase-messaging-sw.js', import.meta.url), 'utf8');

interface FakeWindow {
	focus?: ReturnType<typeof vi.fn>;
	postMessage: ReturnType<typeof vi.fn>;
}

function worker({ windows = [] as FakeWindow[], shown = [] as { close: ReturnType<typeof vi.fn> }[] } = {}) {
	const listeners = new Map<string, (event: unknown) => void>();
	const self = {
		location: { origin: 'https://chat.example.test' },
		addEventListener: (name: string, listener: (event: unknown) => void) => listeners.set(name, listener),
		registration: { showNotification: vi.fn(async () => {}), getNotifications: vi.fn(async () => shown) },
		clients: { matchAll: vi.fn(async () => windows), openWindow: vi.fn(async () => null) }
	};
	runInNewContext(SCRIPT, { self, URLSearchParams });
	async function fire(name: string, event: Record<string, unknown>) {
		const held: Promise<unknown>[] = [];
		listeners.get(name)!({ ...event, waitUntil: (promise: Promise<unknown>) => held.push(promise) });
		await Promise.all(held);
		return held.length;
	}
	const push = (data: unknown) =>
		fire('push', { data: data === undefined ? null : { json: () => (typeof data === 'string' ? JSON.parse(data) : data) } });
	const click = (data: unknown) => {
		const notification = { data, close: vi.fn() };
		return fire('notificationclick', { notification }).then(() => notification);
	};
	return { self, push, click };
}

describe('push', () => {
	it.each([
		{
			name: 'a full notification',
			payload: { notification: { title: 'Bob', body: 'Hi', tag: 't1', icon: '/i.png' }, data: { channel_id: 'c1', avatar_url: '/a.png' } },
			title: 'Bob',
			options: { body: 'Hi', tag: 't1', icon: '/i.png', data: { channel_id: 'c1', avatar_url: '/a.png' }, renotify: false }
		},
		{
			name: 'no title, the tag and icon from the data',
			payload: { notification: { title: '' }, data: { channel_id: 'c1', avatar_url: '/a.png' } },
			title: 'Quelt',
			options: { body: '', tag: 'c1', icon: '/a.png', data: { channel_id: 'c1', avatar_url: '/a.png' }, renotify: false }
		},
		{
			name: 'nothing but an empty object',
			payload: {},
			title: 'Quelt',
			options: { body: '', tag: 'quelt', data: {}, renotify: false }
		}
	])('shows $name', async ({ payload, title, options }) => {
		const { self, push } = worker();
		expect(await push(payload)).toBe(1);
		expect(self.registration.showNotification).toHaveBeenCalledExactlyOnceWith(title, options);
	});

	it('ignores a push without data or with data that is not JSON', async () => {
		const { self, push } = worker();
		expect(await push(undefined)).toBe(0);
		expect(await push('{not json')).toBe(0);
		expect(self.registration.showNotification).not.toHaveBeenCalled();
	});

	it('closes every banner when the notifications were read elsewhere', async () => {
		const shown = [{ close: vi.fn() }, { close: vi.fn() }];
		const { self, push } = worker({ shown });
		expect(await push({ data: { kind: 'read' } })).toBe(1);
		expect(shown.every((banner) => banner.close.mock.calls.length === 1)).toBe(true);
		expect(self.registration.showNotification).not.toHaveBeenCalled();
	});
});

describe('notificationclick', () => {
	it('tells the first window that can be focused what to open, and focuses it', async () => {
		const unfocusable: FakeWindow = { postMessage: vi.fn() };
		const target: FakeWindow = { focus: vi.fn(async () => {}), postMessage: vi.fn() };
		const { self, click } = worker({ windows: [unfocusable, target] });
		const notification = await click({ channel_id: 'c1', message_id: 'm1', kind: 'dm' });
		expect(notification.close).toHaveBeenCalledOnce();
		expect(self.clients.matchAll).toHaveBeenCalledWith({ type: 'window', includeUncontrolled: true });
		expect(target.postMessage).toHaveBeenCalledExactlyOnceWith({ type: 'quelt:open', channel_id: 'c1', message_id: 'm1' });
		expect(target.focus).toHaveBeenCalledOnce();
		expect(unfocusable.postMessage).not.toHaveBeenCalled();
		expect(self.clients.openWindow).not.toHaveBeenCalled();
	});

	it.each([
		{ data: { channel_id: 'c 1', message_id: 'm1', notification_id: 'n1' }, url: 'https://chat.example.test/?channel=c+1&message=m1&notification=n1' },
		{ data: { notification_id: 'n1', channel_id: '' }, url: 'https://chat.example.test/?notification=n1' },
		{ data: null, url: 'https://chat.example.test/' }
	])('opens a window at $url when there is none', async ({ data, url }) => {
		const { self, click } = worker();
		await click(data);
		expect(self.clients.openWindow).toHaveBeenCalledExactlyOnceWith(url);
	});
});
