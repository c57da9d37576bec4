import { describe, expect, it } from 'vitest';
import { textDirection } from './direction';

describe('textDirection', () => {
	it.each([
		['Hello, שלום', 'ltr'],
		['שלום, how are you?', 'rtl'],
		['مرحبا', 'rtl'],
		['ܫܠܡܐ', 'rtl'],
		['Привет', 'ltr'],
		['12 345 — שלום', 'rtl'],
		['**שלום**', 'rtl'],
		['@bob שלום', 'ltr'],
		['', 'ltr'],
		['[\n'.repeat(8000), 'ltr'],
		['😀 !?', 'ltr']
	])('%j reads %s', (text, direction) => {
		expect(textDirection(text)).toBe(direction);
	});
});
