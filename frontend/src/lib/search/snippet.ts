// How a chat-search hit is shown: a window of its text around the match, the match marked.
import { fold } from '../format/text';

export interface Snippet {
	/** The window does not start at the text's start: an ellipsis goes first. */
	cut: boolean;
	before: string;
	match: string;
	after: string;
}

const SNIPPET_LENGTH = 140;
const LEAD_LIMIT = 40;
const LEAD = 30;
const MIN_PREFIX = 3;
const PREFIX_SHARE = 0.6;
const WORD_CHARACTER = /[\p{L}\p{N}]/u;

/**
 * Where the query, or its longest prefix still long enough, first occurs, completed to the end
 * of its word: so a query with another word ending still marks the word.
 */
export function matchOf(text: string, query: string): { start: number; end: number } | null {
	const { folded, origin } = fold(text);
	const lowered = query.toLowerCase();
	const shortest = Math.max(MIN_PREFIX, Math.ceil(PREFIX_SHARE * lowered.length));
	for (let length = lowered.length; length >= shortest; length--) {
		const at = folded.indexOf(lowered.slice(0, length));
		if (at < 0) continue;
		const start = origin[at];
		let end = origin[at + length];
		for (const character of text.slice(end)) {
			if (!WORD_CHARACTER.test(character)) break;
			end += character.length;
		}
		return { start, end };
	}
	return null;
}

export function snippetOf(body: string, query: string): Snippet {
	const text = body.replace(/\s+/g, ' ').trim();
	const found = matchOf(text, query);
	if (found === null) return { cut: false, before: text.slice(0, SNIPPET_LENGTH), match: '', after: '' };
	const from = found.start < LEAD_LIMIT ? 0 : found.start - LEAD;
	const to = Math.max(found.end, from + SNIPPET_LENGTH);
	return {
		cut: from > 0,
		before: text.slice(from, found.start),
		match: text.slice(found.start, found.end),
		after: text.slice(found.end, to)
	};
}

/** "3 сообщения", with " и ещё" while older hits remain. */
export function hitCountLine(count: number, exhausted: boolean): string {
	const ones = count % 10;
	const tens = count % 100;
	let word = 'сообщений';
	if (ones === 1 && tens !== 11) word = 'сообщение';
	else if (ones >= 2 && ones <= 4 && (tens < 10 || tens > 19)) word = 'сообщения';
	return `${count} ${word}${exhausted ? '' : ' и ещё'}`;
}
