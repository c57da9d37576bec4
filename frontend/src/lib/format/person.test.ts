import { describe, expect, it } from 'vitest';
import { avatarTint, displayName, initialsOf } from './person';

describe('displayName', () => {
	it.each([
		[{ username: 'anna', first_name: 'Анна', last_name: 'Котова' }, 'Анна Котова'],
		[{ username: 'anna', first_name: 'Анна', last_name: '' }, 'Анна'],
		[{ username: 'anna', first_name: null, last_name: 'Котова' }, 'Котова'],
		[{ username: 'anna', first_name: '', last_name: null }, '@anna'],
		[{ username: 'anna' }, '@anna']
	])('%o → %s', (person, expected) => {
		expect(displayName(person)).toBe(expected);
	});
});

describe('initialsOf', () => {
	it.each([
		[{ username: 'anna', first_name: 'анна', last_name: 'котова' }, 'АК'],
		[{ username: 'anna', first_name: '  ирина ', last_name: null }, 'И'],
		[{ username: 'anna', first_name: '', last_name: ' ' }, 'AN'],
		[{ username: 'x', first_name: null, last_name: null }, 'X'],
		[{ username: null }, ''],
		// A surrogate pair stays whole.
		[{ username: 'u', first_name: '😀 smile', last_name: null }, '😀']
	])('%o → %s', (person, expected) => {
		expect(initialsOf(person)).toBe(expected);
	});
});

describe('avatarTint', () => {
	// h = h·31 + code unit, kept to 32 unsigned bits, tint = h mod 4.
	it.each([
		['', 0],
		['a', 97 % 4],
		['ab', (97 * 31 + 98) % 4],
		// Long enough to wrap past 2^32 several times.
		['0123456789abcdef0123456789abcdef', 0]
	])('%s → tint %i', (id, index) => {
		expect(avatarTint(id)).toEqual({ background: `var(--tint-${index}-bg)`, foreground: `var(--tint-${index}-fg)` });
	});

	it('matches a reference computed with big integers', () => {
		const id = 'f0e1d2c3-b4a5-4968-8776-655443322110';
		let h = 0n;
		for (let i = 0; i < id.length; i++) h = (h * 31n + BigInt(id.charCodeAt(i))) % 2n ** 32n;
		expect(avatarTint(id).background).toBe(`var(--tint-${h % 4n}-bg)`);
	});
});
