// When the feed counts as being at its bottom, and when it is near enough to its top to ask
// for older history.
export const STICK_PX = 60;
export const LOAD_OLDER_PX = 120;
/** How long a jump keeps history loading off, so its smooth scroll through the top does not load. */
export const JUMP_SUPPRESS_MS = 800;
export const FLASH_MS = 1600;
/** Rows built when a chat opens, and added each time the reader nears the top of those shown. */
export const SHOWN_AT_FIRST = 100;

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
