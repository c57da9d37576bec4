import { describe, expect, it, vi } from 'vitest';
import { useFixedClock } from '../format/fixedClock';
import { groupMessages } from './groupMessages';
import { message } from './testing';

// Wednesday 6 March 2024, 15:00 in Moscow.
useFixedClock('2024-03-06T15:00:00+03:00');

const at = (author: string, created_at: string | null) => message({ author_id: author, created_at });

describe('groupMessages', () => {
	it.each([
		{
			what: 'the same author 4 min 59 s apart forms one group',
			messages: [at('u-bob', '2024-03-06T10:00:00+03:00'), at('u-bob', '2024-03-06T10:04:59+03:00')],
			rows: [['Сегодня, 6 марта', true], [null, false]]
		},
		{
			what: 'exactly 5 min apart starts a new group',
			messages: [at('u-bob', '2024-03-06T10:00:00+03:00'), at('u-bob', '2024-03-06T10:05:00+03:00')],
			rows: [['Сегодня, 6 марта', true], [null, true]]
		},
		{
			what: 'another author starts a new group',
			messages: [at('u-bob', '2024-03-06T10:00:00+03:00'), at('u-alice', '2024-03-06T10:00:30+03:00')],
			rows: [['Сегодня, 6 марта', true], [null, true]]
		},
		{
			what: 'local midnight between them divides the days and the group',
			messages: [at('u-bob', '2024-03-05T23:59:00+03:00'), at('u-bob', '2024-03-06T00:01:00+03:00')],
			rows: [['Вчера, 5 марта', true], ['Сегодня, 6 марта', true]]
		},
		{
			// 20:59 and 21:01 UTC fall on one day in UTC but on two in Moscow.
			what: 'the day is the local one, not the UTC one',
			messages: [at('u-bob', '2024-03-04T20:59:00Z'), at('u-bob', '2024-03-04T21:01:00Z')],
			rows: [['4 марта', true], ['Вчера, 5 марта', true]]
		},
		{
			what: 'a time earlier than the one before keeps the group',
			messages: [at('u-bob', '2024-03-06T10:05:00+03:00'), at('u-bob', '2024-03-06T10:00:00+03:00')],
			rows: [['Сегодня, 6 марта', true], [null, false]]
		},
		{
			what: 'an unstamped message counts as now',
			messages: [at('u-bob', '2024-03-06T14:58:00+03:00'), at('u-bob', null)],
			rows: [['Сегодня, 6 марта', true], [null, false]]
		},
		{ what: 'no messages give no rows', messages: [], rows: [] },
		{
			what: 'rows from an index continue the group of the message before it',
			messages: [at('u-bob', '2024-03-06T10:00:00+03:00'), at('u-bob', '2024-03-06T10:01:00+03:00'), at('u-alice', '2024-03-06T10:02:00+03:00')],
			from: 1,
			rows: [[null, false], [null, true]]
		},
		{
			what: 'rows from an index open a day the message before it is not on',
			messages: [at('u-bob', '2024-03-05T23:59:00+03:00'), at('u-bob', '2024-03-06T00:01:00+03:00')],
			from: 1,
			rows: [['Сегодня, 6 марта', true]]
		}
	])('$what', ({ messages, from = 0, rows }) => {
		const grouped = groupMessages(messages, from);
		expect(grouped.map((row) => [row.day, row.groupStart])).toEqual(rows);
		expect(grouped.map((row) => row.message)).toEqual(messages.slice(from));
	});

	it('groups the same message objects again as at first, an unstamped one as the new now', () => {
		const messages = [at('u-bob', '2024-03-05T23:59:00+03:00'), at('u-bob', '2024-03-06T14:58:00+03:00'), at('u-bob', null)];
		const rows = () => groupMessages(messages).map((row) => [row.day, row.groupStart]);
		expect(rows()).toEqual([['Вчера, 5 марта', true], ['Сегодня, 6 марта', true], [null, false]]);
		expect(rows()).toEqual([['Вчера, 5 марта', true], ['Сегодня, 6 марта', true], [null, false]]);
		vi.setSystemTime(new Date('2024-03-06T15:10:00+03:00'));
		expect(rows()).toEqual([['Вчера, 5 марта', true], ['Сегодня, 6 марта', true], [null, true]]);
	});
});
