import { describe, expect, it } from 'vitest';
import { useFixedClock } from './fixedClock';
import { connectionState, presenceText } from './presence';

// Wednesday 6 March 2024, 12:00 in Moscow.
const NOW = Date.parse('2024-03-06T12:00:00+03:00');
useFixedClock('2024-03-06T12:00:00+03:00');

const ago = (seconds: number) => new Date(NOW - seconds * 1000).toISOString();

describe('presenceText', () => {
	it.each([
		[true, 'dnd', null, 'не беспокоить'],
		[true, 'away', ago(3600), 'нет на месте'],
		[true, 'online', null, 'в сети'],
		[true, null, null, 'в сети'],
		[false, null, null, 'не в сети'],
		[false, 'dnd', 'yesterday-ish', 'не в сети'],
		[false, null, ago(0), 'был(а) только что'],
		[false, null, ago(59), 'был(а) только что'],
		[false, null, ago(-600), 'был(а) только что'],
		[false, null, ago(60), 'был(а) в 11:59'],
		[false, null, '2024-03-05T21:30:00Z', 'был(а) в 00:30'],
		[false, null, '2024-03-05T20:15:00Z', 'был(а) вчера в 23:15'],
		[false, null, '2024-03-05T00:00:00+03:00', 'был(а) вчера в 00:00'],
		[false, 'away', '2024-03-04T20:59:00Z', 'был(а) 04.03'],
		[false, null, '2023-11-20T10:00:00Z', 'был(а) 20.11']
	])('online %s, mode %s, last seen %s → %s', (online, mode, lastSeen, expected) => {
		expect(presenceText(online, mode, lastSeen, NOW)).toBe(expected);
	});

	it('takes the current time when none is given', () => {
		expect(presenceText(false, null, ago(30))).toBe('был(а) только что');
		expect(presenceText(false, null, ago(120))).toBe('был(а) в 11:58');
	});
});

describe('connectionState', () => {
	it.each([
		[true, true, 'online'],
		[true, false, 'online'],
		[false, true, 'connecting'],
		[false, false, 'offline']
	])('link %s, browser online %s → %s', (connected, online, expected) => {
		expect(connectionState(connected, online)).toBe(expected);
	});
});
