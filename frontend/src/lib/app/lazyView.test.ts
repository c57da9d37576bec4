import { afterEach, describe, expect, it, vi } from 'vitest';
import { LazyView, preloadAfterPaint } from './lazyView.svelte';

function deferred<T>() {
	let resolve!: (value: T) => void;
	let reject!: (error: unknown) => void;
	const promise = new Promise<T>((yes, no) => {
		resolve = yes;
		reject = no;
	});
	return { promise, resolve, reject };
}

describe('LazyView', () => {
	afterEach(() => vi.useRealTimers());

	it('loads its module once, when first read, and gives the view once it has loaded', async () => {
		const module = deferred<{ default: string }>();
		const load = vi.fn(() => module.promise);
		const view = new LazyView(load);
		expect(view.loaded).toBeNull();
		expect(load).not.toHaveBeenCalled();
		expect(view.view).toBeNull();
		expect(view.view).toBeNull();
		expect(load).toHaveBeenCalledTimes(1);
		module.resolve({ default: 'the view' });
		await view.preload();
		expect(view.view).toBe('the view');
		expect(view.loaded).toBe('the view');
		expect(load).toHaveBeenCalledTimes(1);
	});

	it('logs a failed load and tries again at the next read', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const load = vi.fn().mockRejectedValueOnce(new Error('gone')).mockResolvedValueOnce({ default: 'the view' });
		const view = new LazyView<string>(load);
		await view.preload();
		expect(error).toHaveBeenCalledWith('loading a view failed', expect.objectContaining({ message: 'gone' }));
		expect(view.loaded).toBeNull();
		await view.preload();
		expect(view.loaded).toBe('the view');
	});

	it('says why a load failed until one succeeds, and keeps trying by itself, less often, until one does', async () => {
		vi.useFakeTimers();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const load = vi.fn().mockRejectedValue(new Error('gone'));
		const view = new LazyView<string>(load);
		await view.preload();
		expect(view.failure).toBe('gone');
		// Each try a while after the one before, up to a few minutes; reads in between try too, and
		// leave the timer be.
		for (const [delay, tries] of [
			[1_000, 2],
			[4_000, 3],
			[15_000, 4],
			[60_000, 5],
			[240_000, 6],
			[240_000, 7],
			[240_000, 8]
		]) {
			await vi.advanceTimersByTimeAsync(delay - 1);
			expect(load).toHaveBeenCalledTimes(tries - 1);
			await vi.advanceTimersByTimeAsync(1);
			expect(load).toHaveBeenCalledTimes(tries);
			expect(vi.getTimerCount()).toBe(1);
		}
		expect(view.view).toBeNull();
		await vi.advanceTimersByTimeAsync(0);
		expect(view.view).toBeNull();
		await vi.advanceTimersByTimeAsync(0);
		expect(load).toHaveBeenCalledTimes(10);
		expect(vi.getTimerCount()).toBe(1);

		load.mockResolvedValueOnce({ default: 'the view' });
		await vi.advanceTimersByTimeAsync(240_000);
		expect([view.loaded, view.failure]).toEqual(['the view', null]);
		expect(vi.getTimerCount()).toBe(0);
		expect(load).toHaveBeenCalledTimes(11);
	});

	it('tells those listening of each failed load, with its reason already given, until they stop', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const load = vi.fn().mockRejectedValueOnce(new Error('gone')).mockRejectedValueOnce(new Error('still gone'));
		const view = new LazyView<string>(load);
		const heard: (string | null)[] = [];
		const stop = view.onFailure(() => heard.push(view.failure));
		await view.preload();
		await view.preload();
		expect(heard).toEqual(['gone', 'still gone']);
		stop();
		load.mockRejectedValueOnce(new Error('gone again'));
		await view.preload();
		expect(heard).toHaveLength(2);
		load.mockResolvedValueOnce({ default: 'the view' });
		await view.preload();
		expect(view.loaded).toBe('the view');
	});

	// The page's visibility as the browser would report it, put back after each test.
	const showPage = (state: DocumentVisibilityState) => {
		Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
		document.dispatchEvent(new Event('visibilitychange'));
	};
	afterEach(() => {
		Reflect.deleteProperty(document, 'visibilityState');
	});

	it('does not try a failed load again when the page goes out of view', async () => {
		vi.useFakeTimers();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const load = vi.fn().mockRejectedValue(new Error('gone'));
		const view = new LazyView<string>(load);
		await view.preload();
		showPage('hidden');
		await vi.advanceTimersByTimeAsync(0);
		expect(load).toHaveBeenCalledTimes(1);
		expect(vi.getTimerCount()).toBe(1);
		// Loaded in the end, so that it listens no more while the next tests run.
		load.mockResolvedValueOnce({ default: 'the view' });
		await view.preload();
		expect(view.loaded).toBe('the view');
	});

	it.each([
		['comes back online', () => window.dispatchEvent(new Event('online'))],
		['comes back into view', () => showPage('visible')]
	])('tries a failed load again at once when the page %s, and the next failure waits the shortest delay', async (_, comeBack) => {
		vi.useFakeTimers();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const load = vi.fn().mockRejectedValue(new Error('gone'));
		const view = new LazyView<string>(load);
		await view.preload();
		await vi.advanceTimersByTimeAsync(1_000 + 4_000);
		expect(load).toHaveBeenCalledTimes(3);
		comeBack();
		await vi.advanceTimersByTimeAsync(0);
		expect(load).toHaveBeenCalledTimes(4);
		expect(vi.getTimerCount()).toBe(1);
		load.mockResolvedValueOnce({ default: 'the view' });
		await vi.advanceTimersByTimeAsync(1_000);
		expect(view.loaded).toBe('the view');
		// Loaded, the page coming back starts nothing more.
		comeBack();
		await vi.advanceTimersByTimeAsync(60_000);
		expect(load).toHaveBeenCalledTimes(5);
	});
});

describe('preloadAfterPaint', () => {
	it('starts nothing before two frames have gone by, then loads each view in turn', async () => {
		const frames: FrameRequestCallback[] = [];
		vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
		vi.stubGlobal('cancelAnimationFrame', () => {});
		const loads = [vi.fn(async () => ({ default: 'a' })), vi.fn(async () => ({ default: 'b' }))];
		const views = loads.map((load) => new LazyView(load));
		preloadAfterPaint(views);
		frames.shift()!(0);
		expect(loads[0]).not.toHaveBeenCalled();
		frames.shift()!(0);
		await vi.waitFor(() => expect(views.map((view) => view.loaded)).toEqual(['a', 'b']));
	});

	it('starts nothing once stopped', async () => {
		const frames: FrameRequestCallback[] = [];
		vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
		vi.stubGlobal('cancelAnimationFrame', () => {});
		const load = vi.fn(async () => ({ default: 'a' }));
		const stop = preloadAfterPaint([new LazyView(load)]);
		frames.shift()!(0);
		stop();
		frames.shift()?.(0);
		await new Promise((resolve) => setTimeout(resolve));
		expect(load).not.toHaveBeenCalled();
	});
});

