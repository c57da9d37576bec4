import { describe, expect, it } from 'vitest';
import { barCount, barHeight, progressOf, resampleLevels } from './waveform';

describe('barCount', () => {
	it.each([
		[400, 100],
		[100, 25],
		[2, 1],
		[5, 1],
		[6, 2],
		[0, 1],
		[-10, 1],
		[Number.NaN, 1],
		[Number.POSITIVE_INFINITY, 1]
	])('%d px → %d bars', (width, count) => {
		expect(barCount(width)).toBe(count);
	});
});

describe('resampleLevels', () => {
	const fifty = Array.from({ length: 50 }, (_, i) => i * 5);

	it('stretches 50 levels over 100 bars, each repeating the nearest level', () => {
		const bars = resampleLevels(fifty, 100);
		expect(bars).toHaveLength(100);
		expect(bars.slice(0, 6)).toEqual([0, 0, 5, 5, 10, 10]);
		expect([bars[0], bars[99]]).toEqual([0, 245]);
		expect(new Set(bars)).toEqual(new Set(fifty));
	});

	it('squeezes 50 levels into 25 bars, each the loudest of two', () => {
		const levels = Array.from({ length: 50 }, (_, i) => (i % 2 === 0 ? 200 - i : i));
		expect(resampleLevels(levels, 25)).toEqual(Array.from({ length: 25 }, (_, i) => Math.max(levels[2 * i], levels[2 * i + 1])));
	});

	it.each([
		['one bar takes level 0', [7, 9, 3], 1, [9]],
		['one level over many bars', [42], 4, [42, 42, 42, 42]],
		['one level, one bar', [42], 1, [42]],
		['equal counts keep the levels', [1, 2, 3], 3, [1, 2, 3]],
		['uneven squeeze covers every level', [1, 9, 2, 8, 3], 2, [9, 8]],
		['no levels give no bars', [], 5, []]
	])('%s', (_name, levels, count, expected) => {
		expect(resampleLevels(levels, count)).toEqual(expected);
	});
});

describe('bar heights and progress', () => {
	it.each([
		[0, 3],
		[20, 3],
		[255, 24],
		[127.5, 12]
	])('level %d is %d px high', (level, px) => {
		expect(barHeight(level)).toBe(px);
	});

	it.each([
		[5, 10, 0.5],
		[12, 10, 1],
		[3, 0, 0]
	])('%d s of %d s is %d', (current, duration, progress) => {
		expect(progressOf(current, duration)).toBe(progress);
	});
});
