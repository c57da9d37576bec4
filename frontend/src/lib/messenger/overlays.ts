// The overlays that Back closes, as the history entry's state lists them.

export type Overlay = 'drawer' | 'thread' | 'search';

export const OVERLAYS: readonly Overlay[] = ['drawer', 'thread', 'search'];

/** The `overlays` list of a history entry's state; anything else lists none. */
export function listedOverlays(state: unknown): Overlay[] {
	const list = typeof state === 'object' && state !== null ? (state as { overlays?: unknown }).overlays : undefined;
	return Array.isArray(list) ? list.filter((name): name is Overlay => OVERLAYS.includes(name)) : [];
}

export interface HistoryStep {
	pushes: number;
	close: Overlay[];
}

/**
 * When the entry lists fewer overlays than were pushed, the user went back: the count follows
 * the list and every overlay the entry does not list closes. Otherwise nothing changes.
 */
export function historyRule(listed: readonly Overlay[], pushes: number): HistoryStep {
	if (listed.length >= pushes) return { pushes, close: [] };
	return { pushes: listed.length, close: OVERLAYS.filter((name) => !listed.includes(name)) };
}
