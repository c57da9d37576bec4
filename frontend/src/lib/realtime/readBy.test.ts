import { get } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import { raiseReadBy, readBy, setReadBy } from './readBy';

describe('readBy', () => {
	it('the REST list replaces the store', () => {
		readBy.set({ old: 9 });
		setReadBy([
			{ channel_id: 'c1', last_read_seq: 5 },
			{ channel_id: 'c2', last_read_seq: 0 },
			{ channel_id: 'c3' }
		]);
		expect(get(readBy)).toEqual({ c1: 5, c2: 0 });
	});

	it.each([
		['a higher seq raises it', { c1: 5 }, { channel_id: 'c1', last_read_seq: 7 }, { c1: 7 }],
		['a lower seq changes nothing', { c1: 5 }, { channel_id: 'c1', last_read_seq: 3 }, { c1: 5 }],
		['an equal seq changes nothing', { c1: 5 }, { channel_id: 'c1', last_read_seq: 5 }, { c1: 5 }],
		['a missing channel counts as 0', {}, { channel_id: 'c1', last_read_seq: 1 }, { c1: 1 }],
		['0 for a missing channel is not above 0', {}, { channel_id: 'c1', last_read_seq: 0 }, {}],
		['a seq that is not a number is ignored', { c1: 5 }, { channel_id: 'c1', last_read_seq: '9' }, { c1: 5 }]
	])('%s', (_name, before, frame, after) => {
		readBy.set(before);
		raiseReadBy(frame);
		expect(get(readBy)).toEqual(after);
	});
});
