// A view whose module is kept out of the first screen's: it loads when first shown, or earlier
// when the page asks for it once the first screen has painted, so that the first use finds it
// loaded and mounts it in the same turn as the click or key that opened it.
export class LazyView<View> {
	#view = $state<View | null>(null);
	#loading: Promise<void> | null = null;

	constructor(private readonly load: () => Promise<{ default: View }>) {}

	/** The loaded view, or null while its module is loading (reading it starts the load). */
	get view(): View | null {
		if (this.#view === null) void this.preload();
		return this.#view;
	}

	/** The loaded view, or null while it has not loaded (reading it starts nothing). */
	get loaded(): View | null {
		return this.#view;
	}

	/** Starts loading the module, once; a load that failed is tried again at the next call. */
	preload(): Promise<void> {
		this.#loading ??= this.load().then(
			(module) => {
				this.#view = module.default;
			},
			(error: unknown) => {
				this.#loading = null;
				console.error('loading a view failed', error);
			}
		);
		return this.#loading;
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
