import { get } from 'svelte/store';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { handleSessionRevoked } from '../session/authSession';
import { lastSeen } from './lastSeen';
import { noNotifications, notifications } from './notifications';
import { applyPageFrame } from './pageFrames';
import { reactions } from './reactions';
import { readBy } from './readBy';
import { threads } from './threads';
import { typing } from './typing';

vi.mock('../session/authSession', () => ({ handleSessionRevoked: vi.fn() }));

const OWN = 'me';

function stores() {
	return {
		reactions: get(reactions),
		typing: Object.fromEntries(Object.entries(get(typing)).map(([c, users]) => [c, Object.keys(users)])),
		threads: Object.keys(get(threads)),
		lastSeen: get(lastSeen),
		readBy: get(readBy),
		notifications: get(notifications).items.map((item) => item.id)
	};
}

const untouched = stores;

beforeEach(() => {
	reactions.set({});
	typing.set({});
	threads.set({});
	lastSeen.set({});
	readBy.set({});
	notifications.set(noNotifications());
});

describe('applyPageFrame', () => {
	it.each([
		['reaction', { message_id: 'm1', user_id: 'bob', emoji: '👍', added: true }, false, { reactions: { m1: [{ message_id: 'm1', user_id: 'bob', emoji: '👍' }] } }],
		['typing', { channel_id: 'c1', user_id: 'bob' }, false, { typing: { c1: ['bob'] } }],
		['typing', { channel_id: 'c1' }, true, {}],
		['thread_reply', { thread_channel_id: 't1', parent_channel_id: 'c1', root_message_id: 'm1', reply_count: 1, last_reply_at: null }, false, { threads: ['m1'] }],
		['notification', { id: 'n1', kind: 'dm', channel_id: 'c1' }, false, { notifications: ['n1'] }],
		['notification', { kind: 'dm' }, false, {}],
		['read', { channel_id: 'c1', user_id: 'bob', last_read_seq: 4 }, false, { readBy: { c1: 4 } }],
		['read', { channel_id: 'c1', user_id: OWN, last_read_seq: 4 }, false, {}],
		['presence', { user_id: 'bob', online: false, last_seen_at: '2025-03-01T10:00:00Z' }, true, { lastSeen: { bob: '2025-03-01T10:00:00Z' } }],
		['presence', { user_id: 'bob', online: true, last_seen_at: '' }, true, {}],
		['presence', { online: true }, true, {}],
		['message', { id: 'm9', channel_id: 'c1' }, true, {}],
		['ack', {}, true, {}]
	])('%s %j: engine %s', (type, frame, forEngine, changed) => {
		const before = untouched();
		expect(applyPageFrame(type, { type, ...frame }, OWN)).toBe(forEngine);
		expect(stores()).toEqual({ ...before, ...changed });
	});

	it('passes a revoked session id to the session, and nothing without one', () => {
		expect(applyPageFrame('session_revoked', { session_id: 's2' }, OWN)).toBe(false);
		expect(applyPageFrame('session_revoked', { session_id: 7 }, OWN)).toBe(false);
		expect(vi.mocked(handleSessionRevoked).mock.calls).toEqual([['s2']]);
	});
});
