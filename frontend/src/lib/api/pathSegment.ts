// Ids go into paths as exactly one segment: an id holding "/", "?", "#" or ".." cannot point
// the call (and the user's token) at another endpoint.

const NOT_UNRESERVED = /[^A-Za-z0-9\-._~]/gu;

function percentEncoded(char: string): string {
	return Array.from(new TextEncoder().encode(char), (byte) => `%${byte.toString(16).toUpperCase().padStart(2, '0')}`).join('');
}

/**
 * Percent-encodes everything but the unreserved characters of RFC 3986. URL parsers remove
 * "." and ".." segments even when percent-encoded, so those two ids are refused.
 */
export function pathSegment(id: string | number): string {
	const text = String(id);
	if (text === '.' || text === '..') throw new TypeError(`not a usable id: "${text}"`);
	return text.replace(NOT_UNRESERVED, percentEncoded);
}
