import { describe, expect, it } from 'vitest';
import { excerptOf, splitMatch } from './text';

describe('splitMatch', () => {
	it.each([
		['Анна Котова', '', ['Анна Котова', '', '']],
		['Анна Котова', 'кот', ['Анна ', 'Кот', 'ова']],
		['Анна Котова', 'АННА', ['', 'Анна', ' Котова']],
		['Анна Котова', 'мария', ['Анна Котова', '', '']],
		['abcabc', 'bc', ['a', 'bc', 'abc']],
		// "İ" lower-cases to two code units: the cut must still fall on the original letters.
		['İstanbul Ivan', 'ivan', ['İstanbul ', 'Ivan', '']],
		['İİ x', 'x', ['İİ ', 'x', '']]
	])('%s / %s', (text, query, [before, match, after]) => {
		expect(splitMatch(text, query)).toEqual({ before, match, after });
	});
});

describe('excerptOf', () => {
	const emoji = (n: number) => '😀'.repeat(n);

	it.each([
		['short', undefined, 'short'],
		[emoji(120), undefined, emoji(120)],
		[emoji(121), undefined, `${emoji(120)}…`],
		['abcdef', 3, 'abc…'],
		['abc', 3, 'abc'],
		['', 5, '']
	])('%s (limit %s)', (text, limit, expected) => {
		expect(excerptOf(text, limit)).toBe(expected);
	});
});
