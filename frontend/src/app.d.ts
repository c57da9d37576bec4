// See https://svelte.dev/docs/kit/types#app.d.ts

declare global {
	/** Stamped by the build: the front end's version and the source revision it came from. */
	const __QUELT_VERSION__: string;
	const __QUELT_COMMIT__: string;

	namespace App {
		/** A shallow history entry: the overlays open on it, which Back closes. */
		interface PageState {
			overlays?: string[];
		}
	}
}

export {};
