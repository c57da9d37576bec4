// The overlays that Back closes, as the history entry's state lists them.

export type Overlay = 'drawer' | 'thread' | 'search';

export const OVERLAYS: readonly Overlay[] = ['drawer', 'thread', 'search'];

/** The `overlays` list of a history entry's state; anything else lists none. */
export function listedOverlays(state: unknown): Overlay[] {
	const list = typeof state === 'object' && state !== null ? (state as { overlays?: unknown }).overlays : undefined;
	return Array.isArray(list) ? list.filter((name): name is Overlay => OVERLAYS.includes(name)) : [];
}

export interface HistoryMove {
	/** How many of the entries the page knew were left (counted from the newest). */
	left: number;
	/** The entries the page had not pushed that it now stands on (Forward, or another page's). */
	came: Overlay[];
}

/**
 * What a move of the history did to the page's overlay entries: each entry lists the overlays of
 * the entries below it and its own last, so two listings share the entries of their common start.
 */
export function historyMove(before: readonly Overlay[], after: readonly Overlay[]): HistoryMove {
	let common = 0;
	while (common < before.length && common < after.length && before[common] === after[common]) common += 1;
	return { left: before.length - common, came: after.slice(common) };
}
