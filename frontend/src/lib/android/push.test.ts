import { describe, expect, it, vi } from 'vitest';
import { installBridge } from './fakeBridges';
import { clearPushNotifications, readPushDeepLink, readPushToken, refreshPushToken } from './push';

function pushBridge(overrides: Record<string, () => unknown> = {}) {
	return installBridge('QueltPush', {
		refresh: vi.fn(),
		token: vi.fn(() => ''),
		pendingDeepLink: vi.fn(() => null),
		clearNotifications: vi.fn(),
		...overrides
	});
}

describe('without the push bridge', () => {
	it('does nothing and reads nothing', () => {
		expect(refreshPushToken()).toBe(false);
		expect(readPushToken()).toBeNull();
		expect(readPushDeepLink()).toBeNull();
		expect(() => clearPushNotifications()).not.toThrow();
	});
});

describe('push token', () => {
	it.each([
		['fcm-token-1', 'fcm-token-1'],
		['', null],
		[null, null],
		[undefined, null]
	])('bridge token %j reads as %j', (token, expected) => {
		pushBridge({ token: () => token });
		expect(readPushToken()).toBe(expected);
	});

	it('asks the bridge for a fresh token', () => {
		const bridge = pushBridge();
		expect(refreshPushToken()).toBe(true);
		expect(bridge.refresh).toHaveBeenCalledTimes(1);
	});

	it('treats a throwing bridge as having no token', () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		pushBridge({
			token: () => {
				throw new Error('dead');
			},
			refresh: () => {
				throw new Error('dead');
			}
		});
		expect(readPushToken()).toBeNull();
		expect(refreshPushToken()).toBe(true);
		expect(warn).toHaveBeenCalledTimes(2);
	});
});

it('clears the notifications the shell shows', () => {
	const bridge = pushBridge();
	clearPushNotifications();
	expect(bridge.clearNotifications).toHaveBeenCalledTimes(1);
});

describe('pending deep link', () => {
	it.each([
		[
			'{"channel_id":"c1","message_id":"m1","notification_id":"n1"}',
			{ channelId: 'c1', messageId: 'm1', notificationId: 'n1' }
		],
		['{"channel_id":"c1"}', { channelId: 'c1', messageId: null, notificationId: null }],
		['{"channel_id":"c1","message_id":null,"notification_id":7}', { channelId: 'c1', messageId: null, notificationId: null }],
		[null, null],
		['', null]
	])('%j', (text, expected) => {
		pushBridge({ pendingDeepLink: () => text });
		expect(readPushDeepLink()).toEqual(expected);
	});

	it.each(['not json', '{"message_id":"m1"}', '{"channel_id":""}', '"c1"', 'null', '[1]'])(
		'logs %j as unreadable and reads nothing',
		(text) => {
			const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
			pushBridge({ pendingDeepLink: () => text });
			expect(readPushDeepLink()).toBeNull();
			expect(warn).toHaveBeenCalledWith('deep link: the notification data could not be read', expect.anything());
		}
	);
});
