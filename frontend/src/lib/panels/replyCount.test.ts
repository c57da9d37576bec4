import { describe, expect, it } from 'vitest';
import { replyCountText } from './replyCount';

describe('reply counts', () => {
	it.each([
		[0, 'Пока нет ответов'],
		[1, '1 ответ'],
		[21, '21 ответ'],
		[101, '101 ответ'],
		[2, '2 ответа'],
		[22, '22 ответа'],
		[104, '104 ответа'],
		[5, '5 ответов'],
		[11, '11 ответов'],
		[12, '12 ответов'],
		[14, '14 ответов'],
		[111, '111 ответов'],
		[112, '112 ответов'],
		[20, '20 ответов']
	])('%i → %s', (count, text) => {
		expect(replyCountText(count)).toBe(text);
	});
});
