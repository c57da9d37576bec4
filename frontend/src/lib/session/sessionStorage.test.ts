import { afterEach, describe, expect, it, vi } from 'vitest';
import { clearStoredSession, readStoredSession, SESSION_KEY, writeStoredSession } from './sessionStorage';

function secureStore(store: Partial<Record<'get' | 'set' | 'remove', (...args: string[]) => unknown>>) {
	Object.assign(window, { QueltSecureStore: store });
}

afterEach(() => {
	delete (window as { QueltSecureStore?: unknown }).QueltSecureStore;
});

describe('stored session', () => {
	it('lives in local storage without the Android secure store', () => {
		writeStoredSession('{"token":"t"}');
		expect(localStorage.getItem(SESSION_KEY)).toBe('{"token":"t"}');
		expect(readStoredSession()).toBe('{"token":"t"}');
		clearStoredSession();
		expect(readStoredSession()).toBeNull();
	});

	it('lives in the secure store when the Android shell has one, and clears both', () => {
		const values = new Map<string, string>();
		secureStore({
			get: (key) => values.get(key),
			set: (key, value) => values.set(key, value),
			remove: (key) => values.delete(key)
		});
		localStorage.setItem(SESSION_KEY, 'from before');
		writeStoredSession('secure');
		expect(values.get(SESSION_KEY)).toBe('secure');
		expect(readStoredSession()).toBe('secure');
		clearStoredSession();
		expect(values.has(SESSION_KEY)).toBe(false);
		expect(localStorage.getItem(SESSION_KEY)).toBeNull();
	});

	it('logs secure store failures and carries on', () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const fail = () => {
			throw new Error('keystore locked');
		};
		secureStore({ get: fail, set: fail, remove: fail });
		localStorage.setItem(SESSION_KEY, 'stale');
		expect(readStoredSession()).toBeNull();
		expect(() => writeStoredSession('x')).not.toThrow();
		expect(() => clearStoredSession()).not.toThrow();
		expect(localStorage.getItem(SESSION_KEY)).toBeNull();
		expect(warn.mock.calls.map(([text]) => text)).toEqual([
			'secure store read failed',
			'secure store write failed',
			'secure store clear failed'
		]);
	});
});
