import { describe, expect, it, vi } from 'vitest';
import type { Channel } from '../api/records';
import { emptySnapshot, type EngineSnapshot, type Message } from '../realtime/snapshot';
import { keepUnchanged } from '../realtime/snapshotIntake';
import { message as sent, pending } from '../messages/testing';
import { activityOf, keepOrder, orderChannels, type ChannelCounts, type OrderedChannels } from './channelOrder';

const channel = (id: string, extra: Partial<Channel> = {}): Channel => ({
	id,
	workspace_id: 'w',
	name: id,
	kind: 'standard',
	...extra
});

const none: ChannelCounts = { unread: {}, mentions: {}, activity: {} };
const ids = (list: Channel[]) => list.map((c) => c.id);

describe('orderChannels', () => {
	const cases: { name: string; channels: Channel[]; counts?: Partial<ChannelCounts>; pinned: string[]; others: string[] }[] = [
		{
			name: 'equal keys keep the server order',
			channels: [channel('a'), channel('b'), channel('c')],
			pinned: [],
			others: ['a', 'b', 'c']
		},
		{
			name: 'pins in the order they were pinned, a pin from another device (later) after them',
			channels: [
				channel('later', { pinned: true, pinned_at: '2026-03-01T10:00:00.000Z' }),
				channel('plain'),
				channel('first', { pinned: true, pinned_at: '2026-01-01T10:00:00.000Z' }),
				channel('second', { pinned: true, pinned_at: '2026-02-01T10:00:00.000Z' })
			],
			pinned: ['first', 'second', 'later'],
			others: ['plain']
		},
		{
			name: 'a pin without a time counts as empty text, so first',
			channels: [channel('dated', { pinned: true, pinned_at: '2026-01-01T00:00:00Z' }), channel('undated', { pinned: true })],
			pinned: ['undated', 'dated'],
			others: []
		},
		{
			name: 'mentions before unread before quiet, whatever the activity',
			channels: [channel('quiet'), channel('unread'), channel('mentioned')],
			counts: { unread: { unread: 2, mentioned: 1 }, mentions: { mentioned: 1 }, activity: { quiet: 9e12 } },
			pinned: [],
			others: ['mentioned', 'unread', 'quiet']
		},
		{
			name: 'a pinned channel with mentions stays among the pins',
			channels: [channel('loud'), channel('pin', { pinned: true, pinned_at: 'x' })],
			counts: { mentions: { pin: 3, loud: 1 } },
			pinned: ['pin'],
			others: ['loud']
		},
		{
			name: 'a new message lifts an old channel; a channel without messages sorts by its creation',
			channels: [
				channel('old', { created_at: '2020-01-01T00:00:00Z' }),
				channel('young', { created_at: '2026-01-01T00:00:00Z' }),
				channel('never', { created_at: null }),
				channel('middle', { created_at: '2025-01-01T00:00:00Z' })
			],
			counts: { activity: { old: Date.parse('2026-06-01T00:00:00Z') } },
			pinned: [],
			others: ['old', 'young', 'middle', 'never']
		}
	];

	it.each(cases)('$name', ({ channels, counts, pinned, others }) => {
		const order = orderChannels(channels, { ...none, ...counts });
		expect(ids(order.pinned)).toEqual(pinned);
		expect(ids(order.others)).toEqual(others);
	});

	it('leaves the given list as it was', () => {
		const channels = [channel('a'), channel('b', { pinned: true })];
		orderChannels(channels, { ...none, unread: { a: 1 } });
		expect(ids(channels)).toEqual(['a', 'b']);
	});
});

describe('activityOf', () => {
	const message = (channel_id: string, created_at: string | null) => ({ channel_id, created_at }) as Message;

	it('keeps the latest time per channel and skips messages without one', () => {
		expect(
			activityOf([
				message('c1', '2026-01-05T09:00:00Z'),
				message('c1', '2026-01-05T10:00:00Z'),
				message('c1', '2026-01-05T08:00:00Z'),
				message('c2', null)
			])
		).toEqual({ c1: Date.parse('2026-01-05T10:00:00Z') });
	});

	it('follows the states of a channel: kept messages, one more, and one whose time changed', () => {
		const first = [message('c1', '2026-01-05T09:00:00Z'), message('c1', '2026-01-05T10:00:00Z')];
		const states: [Message[], string][] = [
			[first, '2026-01-05T10:00:00Z'],
			[[...first, message('c1', '2026-01-05T11:00:00Z')], '2026-01-05T11:00:00Z'],
			[[first[0], message('c1', '2026-01-05T08:00:00Z')], '2026-01-05T09:00:00Z'],
			[[message('c1', '2026-01-05T12:00:00Z'), first[1]], '2026-01-05T12:00:00Z']
		];
		for (const [messages, latest] of states) expect(activityOf(messages)).toEqual({ c1: Date.parse(latest) });
	});

	it('reads the time of each message the page keeps once, and again for one read anew (sending, then sent)', () => {
		const state = (messages: Message[]): EngineSnapshot => ({ ...emptySnapshot(), messages });
		const parse = vi.spyOn(Date, 'parse');
		try {
			const history = Array.from({ length: 50 }, (_, i) =>
				sent({ channel_id: 'c1', created_at: `2026-01-05T09:${String(i).padStart(2, '0')}:00Z` })
			);
			const sending = pending({ channel_id: 'c1', client_msg_id: 'new' });
			let shown = keepUnchanged(emptySnapshot(), state([...history, sending]));
			expect(activityOf(shown.messages)).toEqual({ c1: Date.parse('2026-01-05T09:49:00Z') });
			parse.mockClear();
			shown = keepUnchanged(
				shown,
				state([...history, sent({ channel_id: 'c1', client_msg_id: 'new', created_at: '2026-01-05T10:00:00Z' })])
			);
			expect(activityOf(shown.messages)).toEqual({ c1: Date.parse('2026-01-05T10:00:00Z') });
			// The sent message was read anew (and the expectation's own parse): the kept ones were not.
			expect(parse).toHaveBeenCalledTimes(2);
		} finally {
			parse.mockRestore();
		}
	});
});

describe('keepOrder', () => {
	const [a, b, c] = [channel('a'), channel('b'), channel('c', { pinned: true })];
	const earlier: OrderedChannels = { pinned: [c], others: [a, b] };
	const cases: { name: string; next: OrderedChannels; keeps: ('pinned' | 'others')[]; whole: boolean }[] = [
		{ name: 'the same channels in the same order', next: { pinned: [c], others: [a, b] }, keeps: ['pinned', 'others'], whole: true },
		{ name: 'a reorder of the others', next: { pinned: [c], others: [b, a] }, keeps: ['pinned'], whole: false },
		{ name: 'a channel unpinned', next: { pinned: [], others: [c, a, b] }, keeps: [], whole: false },
		{ name: 'a changed record in the same place', next: { pinned: [c], others: [{ ...a, muted: true }, b] }, keeps: ['pinned'], whole: false }
	];
	it.each(cases)('$name', ({ next, keeps, whole }) => {
		const kept = keepOrder(earlier, next);
		expect(kept === earlier).toBe(whole);
		expect(ids(kept.pinned)).toEqual(ids(next.pinned));
		expect(ids(kept.others)).toEqual(ids(next.others));
		for (const part of ['pinned', 'others'] as const) expect(kept[part] === earlier[part]).toBe(keeps.includes(part));
	});

	it('takes the first order as it is', () => {
		const next = { pinned: [], others: [a] };
		expect(keepOrder(null, next)).toBe(next);
	});
});
