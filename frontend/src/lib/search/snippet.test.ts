import { describe, expect, it } from 'vitest';
import { hitCountLine, snippetOf } from './snippet';

const filler = (length: number) => '.'.repeat(length);

describe('snippetOf', () => {
	it.each([
		{ name: 'exact match, text squeezed', body: '  Стендап   в\nдесять ', query: 'в де',
			want: { cut: false, before: 'Стендап ', match: 'в десять', after: '' } },
		{ name: 'case folded, word completed', body: 'Встреча ЗАВТРА утром', query: 'завт',
			want: { cut: false, before: 'Встреча ', match: 'ЗАВТРА', after: ' утром' } },
		{ name: 'a prefix of a longer query', body: 'новые сообщение пришли', query: 'сообщениями',
			want: { cut: false, before: 'новые ', match: 'сообщение', after: ' пришли' } },
		{ name: 'prefix shorter than 60 % does not count', body: 'сообщ тут', query: 'сообщениями',
			want: { cut: false, before: 'сообщ тут', match: '', after: '' } },
		{ name: 'queries under three never match', body: 'ab ab', query: 'ab',
			want: { cut: false, before: 'ab ab', match: '', after: '' } },
		{ name: 'digits are part of the word', body: 'build v2026x done', query: 'v20',
			want: { cut: false, before: 'build ', match: 'v2026x', after: ' done' } }
	])('$name', ({ body, query, want }) => {
		expect(snippetOf(body, query)).toEqual(want);
	});

	it('shows 140 characters of a text without a match', () => {
		expect(snippetOf(filler(200), 'zzz')).toEqual({ cut: false, before: filler(140), match: '', after: '' });
	});

	it('starts at the text for a match before character 40, else 30 characters before it', () => {
		const at39 = snippetOf(`${filler(39)}match${filler(200)}`, 'match');
		expect(at39).toMatchObject({ cut: false, before: filler(39), match: 'match' });
		expect((at39.before + at39.match + at39.after).length).toBe(140);

		const at40 = snippetOf(`${filler(40)}match${filler(200)}`, 'match');
		expect(at40).toMatchObject({ cut: true, before: filler(30), match: 'match' });
		expect((at40.before + at40.match + at40.after).length).toBe(140);
	});

	it('keeps a match that runs past the window whole', () => {
		const word = 'a'.repeat(200);
		expect(snippetOf(`${filler(50)} ${word} end`, 'aaa')).toEqual({ cut: true, before: `${filler(29)} `, match: word, after: '' });
	});
});

describe('hitCountLine', () => {
	it.each([
		[1, 'сообщение'], [2, 'сообщения'], [4, 'сообщения'], [5, 'сообщений'], [11, 'сообщений'], [12, 'сообщений'],
		[14, 'сообщений'], [21, 'сообщение'], [22, 'сообщения'], [111, 'сообщений'], [101, 'сообщение'], [0, 'сообщений']
	])('%i %s', (count, word) => {
		expect(hitCountLine(count, true)).toBe(`${count} ${word}`);
	});

	it('says more remain while not exhausted', () => {
		expect(hitCountLine(30, false)).toBe('30 сообщений и ещё');
	});
});
