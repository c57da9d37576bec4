// Whether the realtime link is up, and a short-lived flag after it came back from a drop.
import { writable } from 'svelte/store';

export const RECONNECTED_HOLD_MS = 3000;

export const connected = writable(false);
export const reconnected = writable(false);

/**
 * Raises `reconnected` for 3000 ms. Each engine client holds one; a new raise restarts the
 * hold, and `cancel` stops a running hold (the flag itself is reset with the other stores).
 */
export class ReconnectedTimer {
	private timer: ReturnType<typeof setTimeout> | null = null;

	raise(): void {
		this.cancel();
		reconnected.set(true);
		this.timer = setTimeout(() => {
			this.timer = null;
			reconnected.set(false);
		}, RECONNECTED_HOLD_MS);
	}

	cancel(): void {
		if (this.timer !== null) clearTimeout(this.timer);
		this.timer = null;
	}
}
