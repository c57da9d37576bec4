import { describe, expect, it } from 'vitest';
import { pictureRefusal } from './pictureCheck';

const MB = 1024 * 1024;

describe('pictureRefusal', () => {
	it.each([
		['image/png', 1000, null],
		['image/jpeg', 5 * MB, null],
		['image/png', 5 * MB + 1, 'Файл больше 5 МБ'],
		['image/png', 6 * MB, 'Файл больше 5 МБ'],
		['image/gif', 1000, 'Только PNG или JPG'],
		['image/webp', 6 * MB, 'Только PNG или JPG'],
		['', 1000, 'Только PNG или JPG']
	])('%s of %d bytes → %s', (type, size, expected) => {
		expect(pictureRefusal({ type, size })).toBe(expected);
	});
});
