import { get } from 'svelte/store';
import { beforeEach, describe, expect, it } from 'vitest';
import { message } from '../messages/testing';
import { sameJson } from './sameJson';
import { sameMessage } from './sameMessage';
import { clientState, emptySnapshot, type EngineSnapshot, type Message } from './snapshot';
import { channelMessages, highestSeqOf, keepUnchanged, publishSnapshot } from './snapshotIntake';

// Each state comes as newly parsed text, as the host's event and the browser engine give it.
const parsed = <T>(value: T): T => JSON.parse(JSON.stringify(value));

function snapshotOf(messages: Message[], extra: Partial<EngineSnapshot> = {}): EngineSnapshot {
	return {
		channels: [{ id: 'c-general', workspace_id: 'w', name: 'general', kind: 'standard' }],
		messages,
		online_users: ['u-bob'],
		unread: { 'c-general': 1 },
		mentions: {},
		...extra
	};
}

describe('sameJson', () => {
	it.each([
		[{ a: 1, b: [1, { c: null }] }, { b: [1, { c: null }], a: 1 }, true],
		[{ a: 1 }, { a: 1, b: undefined }, false],
		[{ a: 1, b: 2 }, { a: 1 }, false],
		[[1, 2], [1, 2, 3], false],
		[[], {}, false],
		[{ a: null }, { a: 0 }, false],
		['x', 'x', true]
	])('%j against %j is %s', (a, b, same) => {
		expect(sameJson(a, b)).toBe(same);
		expect(sameJson(b, a)).toBe(same);
	});
});

describe('keepUnchanged', () => {
	const general = [message(), message(), message()];
	const random = [message({ channel_id: 'c-random' }), message({ channel_id: 'c-random' })];
	const mixed = [general[0], random[0], general[1], random[1], general[2]];
	let earlier: EngineSnapshot;
	beforeEach(() => {
		earlier = keepUnchanged(emptySnapshot(), parsed(snapshotOf(mixed)));
	});

	it('gives the earlier snapshot itself for a state that changed nothing', () => {
		expect(keepUnchanged(earlier, parsed(snapshotOf(mixed)))).toBe(earlier);
	});

	it('keeps the other channel’s list and the unchanged messages when one channel gets a message', () => {
		const added = message();
		const next = keepUnchanged(earlier, parsed(snapshotOf([...mixed, added])));
		expect(next.messages).toHaveLength(6);
		earlier.messages.forEach((kept, i) => expect(next.messages[i]).toBe(kept));
		expect(channelMessages(next.messages, 'c-random')).toBe(channelMessages(earlier.messages, 'c-random'));
		expect(channelMessages(next.messages, 'c-general').map((m) => m.client_msg_id)).toEqual(
			[...general, added].map((m) => m.client_msg_id)
		);
		for (const part of ['channels', 'online_users', 'unread', 'mentions'] as const) expect(next[part]).toBe(earlier[part]);
	});

	it.each([
		['an edit', (list: Message[]) => list.map((m, i) => (i === 2 ? { ...m, body: 'edited', edited_at: '2024-03-06T10:00:00Z' } : m))],
		['a removed message', (list: Message[]) => list.filter((_, i) => i !== 2)],
		['a new order of sends', (list: Message[]) => [list[0], list[1], list[3], list[4], list[2]]],
		['a changed attachment', (list: Message[]) => list.map((m, i) => (i === 4 ? { ...m, attachments: [{ ...attachment }] } : m))]
	])('after %s: only the changed channel gets a new list, each unchanged message stays', (_, change) => {
		const next = keepUnchanged(earlier, parsed(snapshotOf(change(mixed))));
		expect(channelMessages(next.messages, 'c-random')).toBe(channelMessages(earlier.messages, 'c-random'));
		expect(channelMessages(next.messages, 'c-general')).not.toBe(channelMessages(earlier.messages, 'c-general'));
		const before = new Map(earlier.messages.map((m) => [m.client_msg_id, m]));
		for (const kept of next.messages) {
			const held = before.get(kept.client_msg_id)!;
			expect(kept === held).toBe(sameJson(held, kept));
		}
		// What the screens read is exactly the new state.
		expect(next).toEqual(parsed(snapshotOf(change(mixed))));
	});

	it.each([
		['a channel first seen between the others', () => [general[0], message({ channel_id: 'c-new' }), ...mixed.slice(1)]],
		['a channel gone', () => general],
		['the channels’ messages in runs', () => [...general, ...random]]
	])('after %s: every message is in the new order and each unchanged one stays', (_, change) => {
		const state = change();
		const next = keepUnchanged(earlier, parsed(snapshotOf(state)));
		expect(next).toEqual(parsed(snapshotOf(state)));
		const before = new Map(earlier.messages.map((m) => [m.client_msg_id, m]));
		for (const kept of next.messages) expect(kept === before.get(kept.client_msg_id)).toBe(before.has(kept.client_msg_id));
		for (const channel of ['c-general', 'c-random', 'c-new']) {
			expect(channelMessages(next.messages, channel)).toEqual(next.messages.filter((m) => m.channel_id === channel));
		}
		// A channel whose messages all stayed, in their order, keeps its list.
		expect(channelMessages(next.messages, 'c-general')).toBe(channelMessages(earlier.messages, 'c-general'));
	});

	it('takes new counts, presence and channels as new objects and keeps the messages', () => {
		const next = keepUnchanged(
			earlier,
			parsed(snapshotOf(mixed, { unread: { 'c-general': 2 }, online_users: [], mentions: { 'c-general': 1 } }))
		);
		expect(next.messages).toBe(earlier.messages);
		expect(next.unread).toEqual({ 'c-general': 2 });
		expect(next.online_users).toEqual([]);
		expect(next.mentions).toEqual({ 'c-general': 1 });
		expect(next.channels).toBe(earlier.channels);
	});

	it('lists a channel’s messages as a filter of the snapshot would, and none for an unknown channel', () => {
		expect(channelMessages(mixed, 'c-general')).toEqual(general);
		expect(channelMessages(mixed, 'c-random')).toEqual(random);
		expect(channelMessages(mixed, 'c-none')).toEqual([]);
	});
});

// Which earlier object each message of a state is kept as, worked out plainly: in its channel, the
// earlier message at its place when that has its key, else the last earlier one with its key; kept
// when equal.
function keptAsByRule(earlier: readonly Message[], next: readonly Message[]): (Message | null)[] {
	const place = new Map<string, number>();
	return next.map((message) => {
		const list = earlier.filter((held) => held.channel_id === message.channel_id);
		const at = place.get(message.channel_id) ?? 0;
		place.set(message.channel_id, at + 1);
		const held =
			list[at]?.client_msg_id === message.client_msg_id
				? list[at]
				: list.findLast((other) => other.client_msg_id === message.client_msg_id);
		return held !== undefined && sameJson(held, message) ? held : null;
	});
}

describe('keepUnchanged on long channels', () => {
	const channelOf = (i: number) => (i % 5 === 0 ? 'c-random' : 'c-general');
	const history = Array.from({ length: 60 }, (_, i) => message({ channel_id: channelOf(i) }));
	const fresh = (n: number, channel = 'c-general') => Array.from({ length: n }, () => message({ channel_id: channel }));
	const edit = (m: Message) => ({ ...m, body: `${m.body} (edited)` });
	const burst = fresh(9);
	const late = fresh(3, 'c-random');
	const twin = { ...history[7], body: 'a second copy' };

	it.each<[string, Message[], Message[]?]>([
		['one message at the end', [...history, ...fresh(1)]],
		['a burst at the end, more than are looked for one by one', [...history, ...burst]],
		['new messages in both channels, the first channel between them', [...history.slice(0, 30), ...late, ...history.slice(30), ...burst]],
		['a pending message moved to the end, others edited', [...history.slice(0, 10), ...history.slice(11, 40).map(edit), ...history.slice(40), history[10]]],
		['several out of place: a reversed tail', [...history.slice(0, 40), ...history.slice(40).reverse()]],
		['a removed middle and a new end', [...history.slice(0, 20), ...history.slice(35), ...burst]],
		['a key held twice: the second copy differs', [...history, twin]],
		['a key held twice: the second copy equals the first', [...history.slice(0, 8), history[7], ...history.slice(8)]],
		['the newest gone, an unacknowledged one at the end', [...history.slice(0, -1), message({ seq: 0 })]],
		['a key held twice before, the first copy left, out of place', [...history.slice(0, 7), history[8], history[7], ...history.slice(9)], [...history, twin]]
	])('%s: the state as read, each message kept as the rule says', (_, messages, before = history) => {
		const earlier = keepUnchanged(emptySnapshot(), parsed(snapshotOf(before)));
		const next = keepUnchanged(earlier, parsed(snapshotOf(messages)));
		expect(next).toEqual(parsed(snapshotOf(messages)));
		const rule = keptAsByRule(earlier.messages, parsed(messages));
		next.messages.forEach((kept, i) => {
			if (rule[i] === null) expect(earlier.messages).not.toContain(kept);
			else expect(kept).toBe(rule[i]);
		});
		for (const channel of ['c-general', 'c-random', 'c-none']) {
			const own = messages.filter((m) => m.channel_id === channel);
			expect(channelMessages(next.messages, channel)).toEqual(own);
			expect(highestSeqOf(next.messages, channel)).toBe(Math.max(0, ...own.map((m) => m.seq)));
		}
	});
});

const attachment = {
	id: 'a-1',
	kind: 'image',
	status: 'ready',
	filename: 'a.png',
	mime: 'image/png',
	size: 10,
	width: 1,
	height: 1,
	duration_ms: null,
	waveform: null,
	thumb: null,
	failed_reason: null
};

describe('sameMessage', () => {
	const held = message({
		reply_to: { message_id: 'm-0', author_id: 'u-bob', excerpt: 'hi', deleted: false },
		forwarded_from: { message_id: null, author_id: 'u-eve', author_name: 'Eve', created_at: null },
		attachments: [{ ...attachment }],
		sticker_id: 's-1',
		edited_at: '2024-03-06T09:05:00Z'
	});
	// A value unlike any the message holds, of each kind a field can hold.
	const other = (value: unknown): unknown => {
		if (typeof value === 'number') return value + 1;
		if (Array.isArray(value)) return [];
		return typeof value === 'object' && value !== null ? { ...value, extra: 1 } : `${value}!`;
	};
	// Every field the fixture gives a message, so that a field added to messages is compared too.
	const changes: [string, Message][] = Object.keys(held).map((key) => [
		key,
		{ ...held, [key]: other(held[key as keyof Message]) }
	]);
	changes.push(
		['a quote that was deleted', { ...held, reply_to: { ...held.reply_to!, deleted: true } }],
		['an attachment that got ready', { ...held, attachments: [{ ...attachment, status: 'uploading' }] }],
		['a field set to null', { ...held, body: null as unknown as string }]
	);

	it('tells an equal message read anew', () => expect(sameMessage(held, parsed(held))).toBe(true));

	it.each(changes)('tells a change of %s, as sameJson does', (_, changed) => {
		expect(sameJson(held, changed)).toBe(false);
		expect(sameMessage(held, changed)).toBe(false);
		expect(sameMessage(changed, held)).toBe(false);
	});
});

describe('publishSnapshot', () => {
	beforeEach(() => clientState.set(emptySnapshot()));

	it('tells the screens of a changed state only', () => {
		const states: EngineSnapshot[] = [];
		const stop = clientState.subscribe((state) => states.push(state));
		const list = [message(), message()];
		publishSnapshot(parsed(snapshotOf(list)));
		publishSnapshot(parsed(snapshotOf(list)));
		publishSnapshot(parsed(snapshotOf([...list, message()])));
		stop();
		expect(states.map((state) => state.messages.length)).toEqual([0, 2, 3]);
		expect(get(clientState).messages[0]).toBe(states[1].messages[0]);
	});
});
