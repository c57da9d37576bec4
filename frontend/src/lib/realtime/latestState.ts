// In a burst the engine publishes states faster than the page can read and draw them. The page
// takes a state at once when it is idle; until the next frame is drawn it keeps only the newest
// state that came meanwhile and takes that one then: a state that comes while the last is being
// read and drawn replaces the one waiting instead of queueing behind it, and the last is never lost.
import type { EngineSnapshot } from './snapshot';

/** Reads a state when it is taken; null when it belongs to an engine the page has left. */
export type StateRead = () => EngineSnapshot | null;
/** Runs `drawn` once the state just taken has been drawn. */
export type AfterDraw = (drawn: () => void) => void;

// A hidden page draws no frames: the timer takes the next state there.
const HIDDEN_FRAME_MS = 100;

/** The next animation frame, or a short timer where no frame comes; whichever is first. */
export const afterNextFrame: AfterDraw = (drawn) => {
	let done = false;
	const once = () => {
		if (done) return;
		done = true;
		clearTimeout(timer);
		drawn();
	};
	const timer = setTimeout(once, HIDDEN_FRAME_MS);
	if (typeof requestAnimationFrame === 'function') requestAnimationFrame(once);
};

export class LatestState {
	private waiting: StateRead | null = null;
	private drawing = false;

	constructor(
		private readonly publish: (state: EngineSnapshot) => void,
		private readonly afterDraw: AfterDraw = afterNextFrame
	) {}

	offer(read: StateRead): void {
		if (this.drawing) this.waiting = read;
		else this.take(read);
	}

	/** Forgets the state waiting, if any: the engine it came from has gone. */
	drop(): void {
		this.waiting = null;
	}

	private take(read: StateRead): void {
		this.drawing = true;
		try {
			const state = read();
			if (state !== null) this.publish(state);
		} finally {
			this.afterDraw(() => this.drawn());
		}
	}

	private drawn(): void {
		this.drawing = false;
		const read = this.waiting;
		if (read === null) return;
		this.waiting = null;
		try {
			this.take(read);
		} catch (error) {
			console.error('the engine state could not be read', error);
		}
	}
}
