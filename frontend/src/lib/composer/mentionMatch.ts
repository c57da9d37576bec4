// "@" mentions while typing: which query the caret is in, which targets it offers, and the
// text once one is chosen.
import type { MentionTarget } from '../markup/mentions';

export interface MentionQuery {
	/** Where the "@" stands. */
	start: number;
	/** The typed part of the name, lower-cased. */
	query: string;
}

export const MAX_SUGGESTIONS = 8;

// Only ASCII word characters (and "@") before the "@" make it part of a word or an address;
// a Cyrillic letter does not, as in the renderer's mention rule.
const QUERY = /(?:^|[^A-Za-z0-9_@])@([\p{L}\p{N}_-]*)$/u;

export function mentionAt(text: string, caret: number): MentionQuery | null {
	const before = text.slice(0, caret);
	const match = QUERY.exec(before);
	if (!match) return null;
	return { start: caret - match[1].length - 1, query: match[1].toLowerCase() };
}

export function suggestionsFor(targets: MentionTarget[], query: string): MentionTarget[] {
	return targets.filter((target) => target.name.toLowerCase().startsWith(query)).slice(0, MAX_SUGGESTIONS);
}

/** Replaces "@" and the query before `caret` with the full name and one blank. */
export function insertMention(text: string, caret: number, at: MentionQuery, name: string): { text: string; caret: number } {
	const inserted = `@${name} `;
	return { text: text.slice(0, at.start) + inserted + text.slice(caret), caret: at.start + inserted.length };
}
