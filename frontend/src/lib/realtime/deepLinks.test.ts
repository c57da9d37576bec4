import { goto } from '$app/navigation';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '../android/fakeBridges';
import { installDeepLinks, readBridgeDeepLink } from './deepLinks';
import { pendingDeepLink, setPendingDeepLink } from './pendingDeepLink';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}) }));

function pushBridge(text: string | null) {
	return installBridge('QueltPush', {
		refresh: vi.fn(),
		token: () => null,
		pendingDeepLink: vi.fn(() => text),
		clearNotifications: vi.fn()
	});
}

let stops: (() => void)[] = [];

function install(): () => void {
	const stop = installDeepLinks();
	stops.push(stop);
	return stop;
}

function setVisibility(state: 'visible' | 'hidden') {
	Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
	document.dispatchEvent(new Event('visibilitychange'));
}

beforeEach(() => {
	vi.mocked(goto).mockClear();
	pendingDeepLink.set(null);
	history.replaceState(null, '', '/');
});

afterEach(() => {
	for (const stop of stops) stop();
	stops = [];
	Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
});

describe('the page address', () => {
	it('takes channel and message and keeps only the unrelated parameter', () => {
		history.replaceState(null, '', '/app?channel=c1&utm=x&message=m1');
		install();
		expect(get(pendingDeepLink)).toEqual({ channelId: 'c1', messageId: 'm1', notificationId: null });
		return vi.waitFor(() =>
			expect(goto).toHaveBeenCalledWith('/app?utm=x', { replaceState: true, keepFocus: true, noScroll: true })
		);
	});

	it('gives the bare path when nothing remains', async () => {
		history.replaceState(null, '', '/?channel=c1&message=m1&notification=n1');
		install();
		expect(get(pendingDeepLink)).toEqual({ channelId: 'c1', messageId: 'm1', notificationId: 'n1' });
		await vi.waitFor(() => expect(goto).toHaveBeenCalledWith('/', expect.anything()));
	});

	it('with a message alone sets nothing and leaves the address', async () => {
		history.replaceState(null, '', '/?message=m1');
		install();
		await Promise.resolve();
		expect(get(pendingDeepLink)).toBeNull();
		expect(goto).not.toHaveBeenCalled();
	});

	it('logs a failed replacement', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		vi.mocked(goto).mockRejectedValueOnce(new Error('router not ready'));
		history.replaceState(null, '', '/?channel=c1');
		install();
		await vi.waitFor(() => expect(error).toHaveBeenCalledWith('deep link: clearing the address failed', expect.any(Error)));
		expect(get(pendingDeepLink)?.channelId).toBe('c1');
	});
});

describe('the Android push bridge', () => {
	it('replaces a link from the address', () => {
		history.replaceState(null, '', '/?channel=c1');
		pushBridge('{"channel_id":"c2","message_id":"m2","notification_id":"n2"}');
		install();
		expect(get(pendingDeepLink)).toEqual({ channelId: 'c2', messageId: 'm2', notificationId: 'n2' });
	});

	it('warns about unparsable text and keeps what was pending', () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		setPendingDeepLink('c1', null, null);
		pushBridge('{not json');
		readBridgeDeepLink();
		expect(warn).toHaveBeenCalledWith('deep link: the notification data could not be read', expect.anything());
		expect(get(pendingDeepLink)?.channelId).toBe('c1');
	});

	it('is read again when the shell calls __queltDeepLink and when the page becomes visible, until clean-up', () => {
		const bridge = pushBridge(null);
		const stop = install();
		expect(bridge.pendingDeepLink).toHaveBeenCalledTimes(1);

		bridge.pendingDeepLink.mockReturnValue('{"channel_id":"c3"}');
		window.__queltDeepLink?.();
		expect(get(pendingDeepLink)).toEqual({ channelId: 'c3', messageId: null, notificationId: null });

		bridge.pendingDeepLink.mockReturnValue('{"channel_id":"c4"}');
		setVisibility('hidden');
		expect(get(pendingDeepLink)?.channelId).toBe('c3');
		setVisibility('visible');
		expect(get(pendingDeepLink)?.channelId).toBe('c4');

		stop();
		expect('__queltDeepLink' in window).toBe(false);
		setVisibility('hidden');
		setVisibility('visible');
		expect(bridge.pendingDeepLink).toHaveBeenCalledTimes(3);
	});
});

describe('the service worker', () => {
	it('opens on a "quelt:open" message only, until clean-up', () => {
		const worker = new EventTarget();
		Object.defineProperty(navigator, 'serviceWorker', { configurable: true, value: worker });
		const post = (data: unknown) => worker.dispatchEvent(new MessageEvent('message', { data }));
		try {
			const stop = install();
			post({ type: 'other', channel_id: 'c9' });
			expect(get(pendingDeepLink)).toBeNull();
			post({ type: 'quelt:open', channel_id: 'c5', message_id: 'm5', notification_id: null });
			expect(get(pendingDeepLink)).toEqual({ channelId: 'c5', messageId: 'm5', notificationId: null });
			stop();
			post({ type: 'quelt:open', channel_id: 'c6' });
			expect(get(pendingDeepLink)?.channelId).toBe('c5');
		} finally {
			delete (navigator as unknown as Record<string, unknown>).serviceWorker;
		}
	});
});
