import { describe, expect, it } from 'vitest';
import { formatBytes, formatDuration } from './units';

const KB = 1024;
const MB = KB * KB;
const GB = MB * KB;

describe('formatBytes', () => {
	it.each([
		[0, '0 Б'],
		[1023, '1023 Б'],
		[1024, '1.0 КБ'],
		[1536, '1.5 КБ'],
		[10 * KB - 52, '9.9 КБ'],
		[10 * KB, '10 КБ'],
		[1000 * KB, '1000 КБ'],
		[1023.6 * KB, '1024 КБ'],
		[MB, '1.0 МБ'],
		[25.4 * MB, '25 МБ'],
		[2.25 * GB, '2.3 ГБ'],
		[5000 * GB, '5000 ГБ']
	])('%i → %s', (bytes, expected) => {
		expect(formatBytes(bytes)).toBe(expected);
	});
});

describe('formatDuration', () => {
	it.each([
		[0, '0:00'],
		[59_499, '0:59'],
		[59_500, '1:00'],
		[754_000, '12:34'],
		[3_599_499, '59:59'],
		[3_600_000, '1:00:00'],
		[36_125_000, '10:02:05'],
		[-5_000, '0:00'],
		[Number.NaN, '0:00'],
		[Number.POSITIVE_INFINITY, '0:00']
	])('%d ms → %s', (ms, expected) => {
		expect(formatDuration(ms)).toBe(expected);
	});
});
