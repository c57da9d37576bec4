// Cutting texts for display: search matches and reply excerpts.

export interface TextMatch {
	before: string;
	match: string;
	after: string;
}

/**
 * Lower-cases by code point and remembers where each folded unit came from: a few letters
 * (the dotted capital I) grow when lower-cased, and the match must still be cut from the
 * original text at the right place.
 */
export function fold(text: string): { folded: string; origin: number[] } {
	let folded = '';
	const origin: number[] = [];
	let offset = 0;
	for (const character of text) {
		const lower = character.toLowerCase();
		for (let i = 0; i < lower.length; i++) origin.push(offset);
		folded += lower;
		offset += character.length;
	}
	origin.push(offset);
	return { folded, origin };
}

/** Splits `text` around the first case-insensitive occurrence of `query`. */
export function splitMatch(text: string, query: string): TextMatch {
	const none = { before: text, match: '', after: '' };
	if (!query) return none;
	const { folded, origin } = fold(text);
	const at = folded.indexOf(query.toLowerCase());
	if (at < 0) return none;
	const start = origin[at];
	const end = origin[at + query.toLowerCase().length];
	return { before: text.slice(0, start), match: text.slice(start, end), after: text.slice(end) };
}

/** At most `limit` code points, with "…" when something was cut. */
export function excerptOf(text: string, limit = 120): string {
	const points = Array.from(text);
	return points.length <= limit ? text : `${points.slice(0, limit).join('')}…`;
}
