// When the feed counts as being at its bottom, and when it is near enough to its top to ask
// for older history.
export const STICK_PX = 60;
export const LOAD_OLDER_PX = 120;
/** How long a jump keeps history loading off, so its smooth scroll through the top does not load. */
export const JUMP_SUPPRESS_MS = 800;
export const FLASH_MS = 1600;
/** Rows shown once a chat has opened, and added each time the reader nears the top of those shown. */
export const SHOWN_AT_FIRST = 100;
/** At most the height of the shortest row (one line, no head: 25 px), so the first rows built fill the window. */
export const SHORTEST_ROW_PX = 24;

/** Rows built before a chat's first paint: enough to fill a window `windowHeight` px tall; the rest follow after it. */
export function rowsToFill(windowHeight: number): number {
	return Math.min(SHOWN_AT_FIRST, Math.ceil(windowHeight / SHORTEST_ROW_PX));
}

export interface FeedMetrics {
	scrollTop: number;
	scrollHeight: number;
	clientHeight: number;
}

export function isStuck(feed: FeedMetrics): boolean {
	return feed.scrollTop >= feed.scrollHeight - feed.clientHeight - STICK_PX;
}

export function wantsOlder(feed: FeedMetrics, now: number, suppressLoadUntil: number): boolean {
	return feed.scrollTop < LOAD_OLDER_PX && now > suppressLoadUntil;
}
