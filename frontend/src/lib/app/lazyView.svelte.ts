import { watchVisibility } from '../realtime/visibility';
import { errorText } from '../shell/bridge';

// After a failed load, the view tries again by itself after each of its delays, then every last
// one until a load succeeds; at once when the page comes back online or into view; and at each
// read of `view` in between (the next attempt to show it), which leaves the timer as it is.
// By default the delays grow to a few minutes, so that a module the server no longer has (a
// deploy while the page is open) is not asked for every few seconds for the page's life.
const GROWING_RETRY_DELAYS_MS = [1_000, 4_000, 15_000, 60_000, 240_000];

// A view whose module is kept out of the first screen's: it loads when first shown, or earlier
// when the page asks for it once the first screen has painted, so that the first use finds it
// loaded and mounts it in the same turn as the click or key that opened it.
export class LazyView<View> {
	#view = $state<View | null>(null);
	#failure = $state<string | null>(null);
	#loading: Promise<void> | null = null;
	// The timed tries since the last success, the next one's timer, and what stops listening for
	// the page coming back; all only while the last load failed.
	#retries = 0;
	#timer: ReturnType<typeof setTimeout> | null = null;
	#unwatch: (() => void) | null = null;
	#failureListeners = new Set<() => void>();

	constructor(
		private readonly load: () => Promise<{ default: View }>,
		private readonly retryDelaysMs: readonly number[] = GROWING_RETRY_DELAYS_MS
	) {}

	/** The loaded view, or null while its module is loading (reading it starts the load, or tries a failed one again). */
	get view(): View | null {
		if (this.#view === null) void this.preload();
		return this.#view;
	}

	/** The loaded view, or null while it has not loaded (reading it starts nothing). */
	get loaded(): View | null {
		return this.#view;
	}

	/** The text of why the last load failed, until one succeeds; null otherwise. */
	get failure(): string | null {
		return this.#failure;
	}

	/** Calls `failed` after each load that fails, once `failure` says why, until the returned function is called. */
	onFailure(failed: () => void): () => void {
		this.#failureListeners.add(failed);
		return () => this.#failureListeners.delete(failed);
	}

	/** Starts loading the module, once; a load that failed is tried again at the next call. */
	preload(): Promise<void> {
		this.#loading ??= this.load().then(
			(module) => {
				this.#view = module.default;
				this.#failure = null;
				this.#stopRetrying();
			},
			(error: unknown) => {
				this.#loading = null;
				this.#failure = errorText(error);
				console.error('loading a view failed', error);
				this.#retryLater();
				for (const failed of this.#failureListeners) failed();
			}
		);
		return this.#loading;
	}

	#retryLater(): void {
		this.#unwatch ??= this.#watchComeBack();
		if (this.#timer !== null) return;
		const delays = this.retryDelaysMs;
		const delay = delays[Math.min(this.#retries++, delays.length - 1)];
		this.#timer = setTimeout(() => {
			this.#timer = null;
			void this.preload();
		}, delay);
	}

	// Back online or in view, the load that failed (most likely for want of a network) is tried
	// at once, and a new failure waits the shortest delay again.
	#watchComeBack(): () => void {
		const retryNow = () => {
			if (this.#timer !== null) clearTimeout(this.#timer);
			this.#timer = null;
			this.#retries = 0;
			void this.preload();
		};
		const stopVisibility = watchVisibility((visible) => visible && retryNow());
		window.addEventListener('online', retryNow);
		return () => {
			stopVisibility();
			window.removeEventListener('online', retryNow);
		};
	}

	#stopRetrying(): void {
		if (this.#timer !== null) clearTimeout(this.#timer);
		this.#timer = null;
		this.#retries = 0;
		this.#unwatch?.();
		this.#unwatch = null;
	}
}

/** After the next painted frame, starts loading `views` one turn at a time, so no turn holds the page for long. */
export function preloadAfterPaint(views: readonly LazyView<unknown>[]): () => void {
	let stopped = false;
	let frame = requestAnimationFrame(() => {
		frame = requestAnimationFrame(() => void next(0));
	});
	async function next(index: number) {
		if (stopped || index >= views.length) return;
		await views[index].preload();
		setTimeout(() => void next(index + 1));
	}
	return () => {
		stopped = true;
		cancelAnimationFrame(frame);
	};
}
