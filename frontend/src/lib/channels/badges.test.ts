import { describe, expect, it } from 'vitest';
import { bellBadge, rowIsUnread, rowMarker, withUnread, workspaceInitial } from './badges';

describe('badges', () => {
	it.each([
		[1, '1'],
		[9, '9'],
		[10, '9+'],
		[11, '9+']
	])('the bell shows %i unread as %s', (unread, shown) => expect(bellBadge(unread)).toBe(shown));

	it.each([
		['Уведомления', 0, 'Уведомления'],
		['Личные', 12, 'Личные: 12 непрочитанных']
	])('%s with %i unread is labelled %s', (label, unread, text) => expect(withUnread(label, unread)).toBe(text));

	it.each([
		['  acme', 'A'],
		['', '?'],
		['   ', '?'],
		['ёлка', 'Ё'],
		['🚀 launch', '🚀']
	])('a workspace named %j shows %j', (name, initial) => expect(workspaceInitial(name)).toBe(initial));

	it.each([
		{ mentions: 2, unread: 5, muted: true, marker: { kind: 'mentions', count: 2 }, unreadRow: true },
		{ mentions: 0, unread: 5, muted: true, marker: { kind: 'muted' }, unreadRow: false },
		{ mentions: 0, unread: 0, muted: true, marker: { kind: 'muted' }, unreadRow: false },
		{ mentions: 0, unread: 5, muted: false, marker: { kind: 'unread', count: 5 }, unreadRow: true },
		{ mentions: 0, unread: 0, muted: false, marker: null, unreadRow: false }
	])('row with $mentions mentions, $unread unread, muted $muted', ({ mentions, unread, muted, marker, unreadRow }) => {
		expect(rowMarker(mentions, unread, muted)).toEqual(marker);
		expect(rowIsUnread(mentions, unread, muted)).toBe(unreadRow);
	});
});
