import { describe, expect, it } from 'vitest';
import { deliveryMark, foldReactions, replyCountText } from './rowMarks';
import { message, pending } from './testing';

describe('deliveryMark', () => {
	const own = (extra: Parameters<typeof message>[0]) => message({ author_id: 'u-alice', ...extra });
	it.each([
		{ what: 'seq equal to the read position', m: own({ seq: 7 }), readSeq: 7, mark: 'read' },
		{ what: 'seq below the read position', m: own({ seq: 3 }), readSeq: 7, mark: 'read' },
		{ what: 'seq one above the read position', m: own({ seq: 8 }), readSeq: 7, mark: 'sent' },
		{ what: 'read position unknown', m: own({ seq: 8 }), readSeq: 0, mark: 'sent' },
		{ what: 'a sent message without a seq', m: own({ seq: 0 }), readSeq: 0, mark: 'sent' },
		{ what: 'a pending message', m: pending({ author_id: 'u-alice' }), readSeq: 99, mark: 'sending' },
		{ what: 'a failed message', m: own({ status: 'failed', seq: 0 }), readSeq: 99, mark: null },
		{ what: 'someone else’s message', m: message({ author_id: 'u-bob', seq: 1 }), readSeq: 7, mark: null }
	])('$what → $mark', ({ m, readSeq, mark }) => {
		expect(deliveryMark(m, 'u-alice', readSeq)).toBe(mark);
	});
});

describe('foldReactions', () => {
	const r = (user_id: string, emoji: string) => ({ message_id: 'm-1', user_id, emoji });
	it.each([
		{ what: 'none', entries: [], chips: [] },
		{
			what: 'folded by emoji in order of first occurrence, mine when one is by the user',
			entries: [r('u-bob', '🎉'), r('u-carol', '👍'), r('u-alice', '🎉'), r('u-dave', '🎉'), r('u-bob', '👍')],
			chips: [
				{ emoji: '🎉', count: 3, mine: true },
				{ emoji: '👍', count: 2, mine: false }
			]
		},
		{ what: 'only the user’s own', entries: [r('u-alice', '👀')], chips: [{ emoji: '👀', count: 1, mine: true }] }
	])('$what', ({ entries, chips }) => {
		expect(foldReactions(entries, 'u-alice')).toEqual(chips);
	});
});

describe('replyCountText', () => {
	it.each([
		[0, '0 ответов'],
		[1, '1 ответ'],
		[2, '2 ответа'],
		[4, '4 ответа'],
		[5, '5 ответов'],
		[11, '11 ответов'],
		[12, '12 ответов'],
		[14, '14 ответов'],
		[21, '21 ответ'],
		[22, '22 ответа'],
		[101, '101 ответ'],
		[111, '111 ответов'],
		[112, '112 ответов'],
		[1022, '1022 ответа']
	])('%i → %s', (n, text) => {
		expect(replyCountText(n)).toBe(text);
	});
});
