// When the feed counts as being at its bottom, and when it is near enough to its top to ask
// for older history.
export const STICK_PX = 60;
export const LOAD_OLDER_PX = 120;
/** How long a jump keeps history loading off, so its smooth scroll through the top does not load. */
export const JUMP_SUPPRESS_MS = 800;
export const FLASH_MS = 1600;
/** Rows shown once a chat has opened, and added each time the reader nears the top of those shown. */
export const SHOWN_AT_FIRST = 100;
/** Rows the feed may hold while the reader stays at its bottom; past that it lets go of all but the newest hundred. */
export const KEPT_AT_BOTTOM = 2 * SHOWN_AT_FIRST;
/** Rows added at a time before a chat's first paint, until they fill the view. */
export const STEP_ROWS = 10;
/** Rows added in each frame after the first paint, up to the hundred: few, so that each frame stays short. */
export const PAINTED_STEP_ROWS = 3;

export interface FeedMetrics {
	scrollTop: number;
	scrollHeight: number;
	clientHeight: number;
}

export function isStuck(feed: FeedMetrics): boolean {
	return feed.scrollTop >= feed.scrollHeight - feed.clientHeight - STICK_PX;
}

/** Whether the rows built so far reach past the view far enough for the view to open at the bottom without asking for more. */
export function fillsView(feed: FeedMetrics): boolean {
	return feed.scrollHeight - feed.clientHeight >= LOAD_OLDER_PX;
}

export function wantsOlder(feed: FeedMetrics, now: number, suppressLoadUntil: number): boolean {
	return feed.scrollTop < LOAD_OLDER_PX && now > suppressLoadUntil;
}
