import { describe, expect, it, vi } from 'vitest';
import { useFixedClock } from './fixedClock';
import { clockTime, dayLabel, listTimeLabel, messageTime } from './time';

// Wednesday 6 March 2024, 12:00 in Moscow (09:00 UTC).
const NOW = '2024-03-06T12:00:00+03:00';
useFixedClock(NOW);

describe('dayLabel', () => {
	it.each([
		[undefined, 'Сегодня, 6 марта'],
		[null, 'Сегодня, 6 марта'],
		// Still the 5th in UTC, already the 6th in local time.
		['2024-03-05T21:30:00Z', 'Сегодня, 6 марта'],
		['2024-03-05T20:59:00Z', 'Вчера, 5 марта'],
		['2024-03-05T00:00:00+03:00', 'Вчера, 5 марта'],
		['2024-03-04T23:59:59+03:00', '4 марта'],
		['2023-12-31T12:00:00Z', '31 декабря'],
		['2024-05-01T12:00:00Z', '1 мая'],
		['2024-03-07T12:00:00Z', '7 марта'],
		['not a time', 'Сегодня, 6 марта']
	])('%s → %s', (time, expected) => {
		expect(dayLabel(time)).toBe(expected);
	});
});

describe('listTimeLabel', () => {
	it.each([
		[undefined, ''],
		['', ''],
		['not a time', ''],
		['2024-03-06T06:05:00Z', '09:05'],
		['2024-03-05T21:00:00Z', '00:00'],
		['2024-03-05T20:59:00Z', 'вт'],
		// Six days less a minute ago, and exactly six days ago.
		['2024-02-29T09:01:00Z', 'чт'],
		['2024-02-29T09:00:00Z', '29.02'],
		['2023-03-06T09:00:00Z', '06.03'],
		// A time ahead of the clock (a server running fast) also counts as recent.
		['2024-03-07T09:00:00Z', 'чт']
	])('%s → %s', (time, expected) => {
		expect(listTimeLabel(time)).toBe(expected);
	});
});

describe('clockTime', () => {
	it.each([
		[null, ''],
		['not a time', ''],
		['2024-03-06T06:05:00Z', '09:05'],
		['2024-03-06T21:07:00Z', '00:07'],
		['2020-01-01T12:34:56.789+05:00', '10:34']
	])('%s → %s', (time, expected) => {
		expect(clockTime(time)).toBe(expected);
	});
});

describe('messageTime', () => {
	it.each([
		[{ created_at: '2024-03-01T10:00:00.250Z' }, Date.parse('2024-03-01T10:00:00.250Z')],
		[{ created_at: null }, Date.parse(NOW)],
		[{}, Date.parse(NOW)],
		[{ created_at: 'not a time' }, Date.parse(NOW)]
	])('%o', (message, expected) => {
		expect(messageTime(message)).toBe(expected);
	});
});

describe('prepareTimeFormats', () => {
	it('makes the formats that the labels of a first screen use, so that rendering it makes none', async () => {
		vi.resetModules();
		const time = await import('./time');
		const Real = Intl.DateTimeFormat;
		let made = 0;
		Intl.DateTimeFormat = new Proxy(Real, {
			construct: (target, args: ConstructorParameters<typeof Real>) => (made++, new target(...args))
		});
		try {
			time.prepareTimeFormats();
			const prepared = made;
			expect(prepared).toBeGreaterThan(0);
			const labels = [time.dayLabel(NOW), time.clockTime(NOW), time.listTimeLabel('2024-03-01T12:00:00+03:00')];
			expect(labels).toEqual(['Сегодня, 6 марта', '12:00', 'пт']);
			expect(made).toBe(prepared);
		} finally {
			Intl.DateTimeFormat = Real;
		}
	});
});
