import { describe, expect, it } from 'vitest';
import { enterSubmits } from './input';

describe('enterSubmits', () => {
	it.each([
		[false, false, true],
		[true, false, false],
		[false, true, false],
		[true, true, false]
	])('shift %s, coarse pointer %s → %s', (shift, coarse, expected) => {
		expect(enterSubmits(shift, coarse)).toBe(expected);
	});
});
