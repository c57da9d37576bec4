import { describe, expect, it } from 'vitest';
import type { MentionTarget } from '../markup/mentions';
import { insertMention, mentionAt, suggestionsFor } from './mentionMatch';

const user = (name: string): MentionTarget => ({ name, kind: 'user', display: name.toUpperCase() });

describe('mentionAt', () => {
	it.each([
		['@', { start: 0, query: '' }],
		['hi @Al', { start: 3, query: 'al' }],
		['привет@ал', { start: 6, query: 'ал' }],
		['(@bob-x_1', { start: 1, query: 'bob-x_1' }],
		['mail@host', null],
		['x_@bob', null],
		['9@bob', null],
		['@@bob', null],
		['@bob smith', null],
		['@bob.', null],
		['hello', null]
	])('%j gives %j', (text, expected) => {
		expect(mentionAt(text, text.length)).toEqual(expected);
	});

	it('looks only at the text before the caret', () => {
		expect(mentionAt('@al and more', 3)).toEqual({ start: 0, query: 'al' });
		expect(mentionAt('say @al', 3)).toBeNull();
	});
});

describe('suggestionsFor', () => {
	const targets = ['anna', 'Alex', 'bob', 'alpha', 'al1', 'al2', 'al3', 'al4', 'al5', 'al6'].map(user);

	it('keeps the list order, matches the start of the name in any case and stops at eight', () => {
		expect(suggestionsFor(targets, 'al').map((t) => t.name)).toEqual(['Alex', 'alpha', 'al1', 'al2', 'al3', 'al4', 'al5', 'al6']);
		expect(suggestionsFor(targets, '').map((t) => t.name)).toEqual(targets.slice(0, 8).map((t) => t.name));
		expect(suggestionsFor(targets, 'zz')).toEqual([]);
	});
});

describe('insertMention', () => {
	it('replaces "@" and the query with the name and a blank, caret after the blank', () => {
		const text = 'hi @al, see';
		const at = mentionAt(text, 6)!;
		expect(insertMention(text, 6, at, 'alice')).toEqual({ text: 'hi @alice , see', caret: 10 });
	});
});
