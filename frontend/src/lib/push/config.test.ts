import { describe, expect, it, vi } from 'vitest';
import { pushTargetFor, readPushConfig } from './config';

describe('pushTargetFor', () => {
	it.each([
		['localhost', 'staging'],
		['127.0.0.1', 'staging'],
		['app.localhost', 'staging'],
		['chat.corp.example', 'staging'],
		['corp.example', 'prod'],
		['quelt.example', 'prod'],
		['localhost.example', 'prod'],
		[null, 'prod']
	])('%s → %s', (hostname, target) => {
		expect(pushTargetFor(hostname, '.corp.example')).toBe(target);
	});

	it('has no internal suffix when none is set', () => {
		expect(pushTargetFor('x.corp.example', '')).toBe('prod');
	});
});

describe('readPushConfig', () => {
	it('keeps the seven text fields and empties what is missing or not text', () => {
		expect(readPushConfig('{"apiKey":"k","projectId":7,"vapidKey":"v","extra":"x"}')).toEqual({
			apiKey: 'k', authDomain: '', projectId: '', storageBucket: '', messagingSenderId: '', appId: '', vapidKey: 'v'
		});
		expect(readPushConfig(undefined).vapidKey).toBe('');
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		expect(readPushConfig('{nope').vapidKey).toBe('');
		expect(warn).toHaveBeenCalledOnce();
	});
});
