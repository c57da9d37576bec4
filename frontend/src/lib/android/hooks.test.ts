import { describe, expect, it, vi } from 'vitest';
import { onDeepLinkRequest, onShareArrived } from './hooks';

describe.each([
	['__queltDeepLink', onDeepLinkRequest],
	['__queltShare', onShareArrived]
] as const)('%s', (name, on) => {
	it('calls every listener while any listens, and is removed with the last one', () => {
		const first = vi.fn();
		const second = vi.fn();
		const stopFirst = on(first);
		const stopSecond = on(second);
		window[name]?.();
		expect([first.mock.calls.length, second.mock.calls.length]).toEqual([1, 1]);

		stopFirst();
		window[name]?.();
		expect([first.mock.calls.length, second.mock.calls.length]).toEqual([1, 2]);

		stopSecond();
		expect(name in window).toBe(false);
	});

	it('leaves a hook that someone else set in the meantime', () => {
		const stop = on(vi.fn());
		const other = vi.fn();
		window[name] = other;
		stop();
		expect(window[name]).toBe(other);
		delete window[name];
	});
});
