import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '../android/fakeBridges';
import { ServerApi } from '../api/serverApi';
import type { PushConfig } from './config';
import { registerPush, storedPushToken, unregisterPush } from './register';

const CONFIG: PushConfig = {
	apiKey: 'k', authDomain: 'a', projectId: 'p', storageBucket: 's', messagingSenderId: '1', appId: 'x', vapidKey: 'vapid'
};

const sdk = { isSupported: vi.fn(), getToken: vi.fn() };
const loadPushSdk = vi.fn(async () => sdk);
let config = CONFIG;

vi.mock('./sdk', () => ({ loadPushSdk: () => loadPushSdk() }));
vi.mock('./config', () => ({ chosenPushConfig: () => config }));

let register: ReturnType<typeof vi.spyOn>;
let unregister: ReturnType<typeof vi.spyOn>;

function browser(permission: NotificationPermission, answer: NotificationPermission = permission) {
	const requestPermission = vi.fn(async () => answer);
	vi.stubGlobal('Notification', { permission, requestPermission });
	Object.defineProperty(navigator, 'serviceWorker', { configurable: true, value: {} });
	return requestPermission;
}

beforeEach(() => {
	config = CONFIG;
	sdk.isSupported.mockResolvedValue(true);
	sdk.getToken.mockResolvedValue('web-token');
	register = vi.spyOn(ServerApi, 'registerPushDevice').mockResolvedValue();
	unregister = vi.spyOn(ServerApi, 'unregisterPushDevice').mockResolvedValue();
});
afterEach(() => {
	vi.unstubAllGlobals();
	vi.useRealTimers();
	vi.restoreAllMocks();
	loadPushSdk.mockClear();
	delete (navigator as unknown as Record<string, unknown>).serviceWorker;
});

describe('web push', () => {
	it('registers the token of a granted browser as "web" and stores it', async () => {
		const ask = browser('granted');
		await registerPush('access');
		expect(ask).not.toHaveBeenCalled();
		expect(sdk.getToken).toHaveBeenCalledExactlyOnceWith(CONFIG);
		expect(register).toHaveBeenCalledExactlyOnceWith('access', 'web-token', 'web');
		expect(storedPushToken()).toBe('web-token');
	});

	it.each([
		{ name: 'denied', permission: 'denied' as const, answer: 'denied' as const, asked: false },
		{ name: 'default, answered denied', permission: 'default' as const, answer: 'denied' as const, asked: true },
		{ name: 'default, dismissed', permission: 'default' as const, answer: 'default' as const, asked: true }
	])('$name: no SDK, no server call', async ({ permission, answer, asked }) => {
		const ask = browser(permission, answer);
		await registerPush('access');
		expect(ask).toHaveBeenCalledTimes(asked ? 1 : 0);
		expect(loadPushSdk).not.toHaveBeenCalled();
		expect(register).not.toHaveBeenCalled();
	});

	it('asks while the permission is "default" and goes on when granted', async () => {
		browser('default', 'granted');
		await registerPush('access');
		expect(register).toHaveBeenCalledOnce();
	});

	it.each([
		{ name: 'an unsupported browser', change: () => sdk.isSupported.mockResolvedValue(false), warned: false },
		{ name: 'an empty token', change: () => sdk.getToken.mockResolvedValue(''), warned: false },
		{ name: 'a failing SDK load', change: () => loadPushSdk.mockRejectedValueOnce(new Error('offline')), warned: true },
		{ name: 'a refusing server', change: () => register.mockRejectedValue(new Error('HTTP 500')), warned: true }
	])('$name stores nothing and never rejects', async ({ change, warned }) => {
		browser('granted');
		change();
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		await expect(registerPush('access')).resolves.toBeUndefined();
		expect(storedPushToken()).toBeNull();
		expect(warn.mock.calls.some(([text]) => text === 'push: subscribing to web push failed')).toBe(warned);
	});

	it('is off without a VAPID key, and silent without the browser facilities', async () => {
		const info = vi.spyOn(console, 'info').mockImplementation(() => {});
		config = { ...CONFIG, vapidKey: '' };
		browser('granted');
		await registerPush('access');
		expect(info).toHaveBeenCalledWith('push: no VAPID key is set, web push is off');
		config = CONFIG;
		delete (navigator as unknown as Record<string, unknown>).serviceWorker;
		await registerPush('access');
		expect(loadPushSdk).not.toHaveBeenCalled();
	});
});

describe('Android push', () => {
	it('polls the bridge until its token comes and registers it as "fcm"', async () => {
		vi.useFakeTimers();
		let token = '';
		const bridge = installBridge('QueltPush', {
			refresh: vi.fn(), token: vi.fn(() => token), clearNotifications: vi.fn(), pendingDeepLink: () => null
		});
		const done = registerPush('access');
		setTimeout(() => (token = 'fcm-token'), 2000);
		await vi.advanceTimersByTimeAsync(2000);
		await done;
		expect(bridge.refresh).toHaveBeenCalledOnce();
		expect(bridge.token).toHaveBeenCalledTimes(5);
		expect(register).toHaveBeenCalledExactlyOnceWith('access', 'fcm-token', 'fcm');
		expect(storedPushToken()).toBe('fcm-token');
	});

	it('gives up after 10 s with a warning and no server call', async () => {
		vi.useFakeTimers();
		const bridge = installBridge('QueltPush', { refresh: vi.fn(), token: vi.fn(() => ''), clearNotifications: vi.fn(), pendingDeepLink: () => null });
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const done = registerPush('access');
		await vi.advanceTimersByTimeAsync(10_000);
		await done;
		expect(bridge.token.mock.calls.length).toBeGreaterThanOrEqual(20);
		expect(bridge.token.mock.calls.length).toBeLessThanOrEqual(21);
		expect(warn).toHaveBeenCalledWith('push: the device gave no FCM token');
		expect(register).not.toHaveBeenCalled();
	});

	it('rejects when the server refuses, storing nothing', async () => {
		installBridge('QueltPush', { refresh: vi.fn(), token: () => 'fcm-token', clearNotifications: vi.fn(), pendingDeepLink: () => null });
		register.mockRejectedValue(new Error('HTTP 400'));
		await expect(registerPush('access')).rejects.toThrow('HTTP 400');
		expect(storedPushToken()).toBeNull();
	});
});

describe('unregisterPush', () => {
	it('sends nothing without a stored token', async () => {
		await unregisterPush('access');
		expect(unregister).not.toHaveBeenCalled();
	});

	it('withdraws the stored token and then forgets it', async () => {
		localStorage.setItem('quelt.push.token', 'old');
		await unregisterPush('access');
		expect(unregister).toHaveBeenCalledExactlyOnceWith('access', 'old');
		expect(storedPushToken()).toBeNull();
	});

	it('keeps a token whose withdrawal failed and withdraws it at the next registration', async () => {
		localStorage.setItem('quelt.push.token', 'old');
		unregister.mockRejectedValueOnce(new Error('offline'));
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		await unregisterPush('access');
		expect(error).toHaveBeenCalledWith('unregistering the push token failed', expect.any(Error));
		expect(storedPushToken()).toBe('old');

		browser('denied');
		await registerPush('next-access');
		expect(unregister).toHaveBeenLastCalledWith('next-access', 'old');
		expect(storedPushToken()).toBeNull();
		await registerPush('next-access');
		expect(unregister).toHaveBeenCalledTimes(2);
	});
});
