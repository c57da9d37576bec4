import { describe, expect, it } from 'vitest';
import { chordLetter } from './chordLetter';

describe('chordLetter', () => {
	it.each([
		['a Latin letter', { key: 'k', code: 'KeyK' }, 'k'],
		['Shift makes it upper case', { key: 'X', code: 'KeyX' }, 'x'],
		['a Latin layout whose letters sit elsewhere keeps its own', { key: 'k', code: 'KeyV' }, 'k'],
		['a Russian layout goes by the physical key', { key: 'л', code: 'KeyK' }, 'k'],
		['Russian with Shift', { key: 'Ч', code: 'KeyX' }, 'x'],
		['no letter at all', { key: '1', code: 'Digit1' }, null],
		['a named key', { key: 'Enter', code: 'Enter' }, null],
		['no code reported', { key: 'а' }, null]
	])('%s', (_, event, letter) => expect(chordLetter(event)).toBe(letter));
});
