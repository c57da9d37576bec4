// How often a broken picture or player may ask for its source again: three times in a burst,
// a burst being requests less than 5 s apart. Views read the reload counters, so raising one
// makes every view of that source ask again.
import { SvelteMap } from 'svelte/reactivity';

const BURST_GAP_MS = 5000;
const MAX_BURST = 3;

const tracker = new Map<string, { at: number; burst: number }>();
const reloadCounters = new SvelteMap<string, number>();

/** The key of a source: the attachment id and its variant ("original" for the full file). */
export function linkKey(attachmentId: string, variant?: string): string {
	return `${attachmentId}:${variant ?? 'original'}`;
}

/** Records the request and answers whether it is within the burst. */
export function allowReload(key: string, now: number): boolean {
	const last = tracker.get(key);
	const burst = last !== undefined && now - last.at < BURST_GAP_MS ? last.burst + 1 : 1;
	tracker.set(key, { at: now, burst });
	return burst <= MAX_BURST;
}

/** Read inside a view's effect, so that a bump runs the effect again. */
export function reloadCount(key: string): number {
	return reloadCounters.get(key) ?? 0;
}

export function bumpReload(key: string): void {
	reloadCounters.set(key, reloadCount(key) + 1);
}
