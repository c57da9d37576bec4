import { describe, expect, it } from 'vitest';
import { statusChange, type StatusExpiry } from './statusChoices';

const NOW = new Date('2026-03-01T10:00:00.000Z');

describe('statusChange', () => {
	it.each<[string, string, string, StatusExpiry, object]>([
		['a blank text clears, whatever the emoji and expiry', '🎧', '   ', '1h', { clear_status: true }],
		['an empty text clears', '', '', 'never', { clear_status: true }],
		[
			'an empty emoji becomes 💬, 30 minutes ahead',
			'',
			'Обед',
			'30m',
			{ status_emoji: '💬', status_text: 'Обед', status_expires_at: '2026-03-01T10:30:00.000Z' }
		],
		[
			'the text is trimmed, an hour ahead',
			'🗓',
			'  На встрече ',
			'1h',
			{ status_emoji: '🗓', status_text: 'На встрече', status_expires_at: '2026-03-01T11:00:00.000Z' }
		],
		['two hours', '🎧', 'В фокусе', '2h', { status_emoji: '🎧', status_text: 'В фокусе', status_expires_at: '2026-03-01T12:00:00.000Z' }],
		['a week', '🌴', 'Отпуск', 'week', { status_emoji: '🌴', status_text: 'Отпуск', status_expires_at: '2026-03-08T10:00:00.000Z' }],
		['never: no expiry', '🤒', 'Болею', 'never', { status_emoji: '🤒', status_text: 'Болею' }]
	])('%s', (_, emoji, text, expiry, expected) => {
		// Strict: a key present with null or undefined is not the same as no key.
		expect(statusChange(emoji, text, expiry, NOW)).toStrictEqual(expected);
	});
});
