import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The pruner starts with the module, so the module is loaded under fake timers.
async function typingModule() {
	vi.resetModules();
	return import('./typing');
}

describe('typing', () => {
	beforeEach(() => {
		vi.useFakeTimers();
		vi.setSystemTime(new Date('2025-03-01T10:00:00Z'));
	});
	afterEach(() => vi.useRealTimers());

	it('shows a user for 4000 ms, pruned within the next second', async () => {
		const { typing, noteTyping } = await typingModule();
		noteTyping('c1', 'bob');
		expect(get(typing)).toEqual({ c1: { bob: Date.now() + 4000 } });
		await vi.advanceTimersByTimeAsync(3999);
		expect(get(typing).c1?.bob).toBeDefined();
		await vi.advanceTimersByTimeAsync(1001);
		expect(get(typing)).toEqual({});
	});

	it('a second frame extends the expiry; other users of the channel are kept until theirs', async () => {
		const { typing, noteTyping } = await typingModule();
		noteTyping('c1', 'bob');
		await vi.advanceTimersByTimeAsync(3000);
		noteTyping('c1', 'carol');
		noteTyping('c1', 'bob');
		await vi.advanceTimersByTimeAsync(2000);
		expect(Object.keys(get(typing).c1)).toEqual(['bob', 'carol']);
		await vi.advanceTimersByTimeAsync(3000);
		expect(get(typing)).toEqual({});
	});

	it('keeps the same store value when nothing expired, so subscribers are not woken each second', async () => {
		const { typing, noteTyping } = await typingModule();
		noteTyping('c1', 'bob');
		const seen = vi.fn();
		const stop = typing.subscribe(seen);
		await vi.advanceTimersByTimeAsync(3000);
		expect(seen).toHaveBeenCalledTimes(1);
		stop();
	});
});
