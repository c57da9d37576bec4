import { get } from 'svelte/store';
import { beforeEach, describe, expect, it } from 'vitest';
import { applyThreadReply, mergeThreads, threads } from './threads';

beforeEach(() => threads.set({}));

describe('threads', () => {
	it('a thread_reply frame sets the root message entry, a later one replaces it', () => {
		const frame = {
			type: 'thread_reply',
			thread_channel_id: 't1',
			parent_channel_id: 'c1',
			root_message_id: 'm1',
			reply_count: 1,
			last_reply_at: '2025-03-01T10:00:00Z'
		};
		applyThreadReply(frame);
		applyThreadReply({ ...frame, reply_count: 2, last_reply_at: '2025-03-01T10:05:00Z' });
		expect(get(threads)).toEqual({
			m1: {
				thread_channel_id: 't1',
				parent_channel_id: 'c1',
				root_message_id: 'm1',
				reply_count: 2,
				last_reply_at: '2025-03-01T10:05:00Z'
			}
		});
	});

	it('REST thread records take the thread channel id from their id, keeping other entries', () => {
		applyThreadReply({ thread_channel_id: 't0', parent_channel_id: 'c1', root_message_id: 'm0', reply_count: 4, last_reply_at: null });
		mergeThreads([
			{ id: 't1', workspace_id: 'w1', name: 'x', parent_channel_id: 'c1', root_message_id: 'm1', reply_count: 3, last_reply_at: null },
			{ name: 'no ids' }
		]);
		expect(Object.keys(get(threads))).toEqual(['m0', 'm1']);
		expect(get(threads).m1).toEqual({
			thread_channel_id: 't1',
			parent_channel_id: 'c1',
			root_message_id: 'm1',
			reply_count: 3,
			last_reply_at: null
		});
	});
});
