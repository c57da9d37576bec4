import { get } from 'svelte/store';
import { beforeEach, describe, expect, it } from 'vitest';
import { applyReaction, mergeReactions, reactions } from './reactions';

const mark = (user_id: string, emoji: string, message_id = 'm1') => ({ message_id, user_id, emoji });

beforeEach(() => reactions.set({}));

describe('applyReaction', () => {
	it.each([
		['removing a mark that is not there leaves an empty list', [], [{ ...mark('bob', '👍'), added: false }], []],
		['adding twice keeps one entry', [], [{ ...mark('bob', '👍'), added: true }, { ...mark('bob', '👍'), added: true }], [mark('bob', '👍')]],
		['removing takes only that user and emoji', [mark('bob', '👍'), mark('bob', '🎉'), mark('eve', '👍')], [{ ...mark('bob', '👍'), added: false }], [mark('bob', '🎉'), mark('eve', '👍')]],
		['a re-added mark goes last', [mark('bob', '👍'), mark('eve', '👍')], [{ ...mark('bob', '👍'), added: true }], [mark('eve', '👍'), mark('bob', '👍')]],
		['added must be true to add', [], [{ ...mark('bob', '👍'), added: 'yes' }], []],
		['a frame without emoji changes nothing', [mark('bob', '👍')], [{ message_id: 'm1', user_id: 'bob', added: false }], [mark('bob', '👍')]]
	])('%s', (_name, before, frames, after) => {
		reactions.set(before.length ? { m1: before } : {});
		for (const frame of frames) applyReaction(frame);
		expect(get(reactions).m1).toEqual(after);
	});

	it('stores only the three fields and leaves other messages alone', () => {
		reactions.set({ m2: [mark('eve', '🎉', 'm2')] });
		applyReaction({ ...mark('bob', '👍'), added: true, channel_id: 'c1', type: 'reaction' });
		expect(get(reactions)).toEqual({ m1: [mark('bob', '👍')], m2: [mark('eve', '🎉', 'm2')] });
	});
});

describe('mergeReactions', () => {
	it('appends what is not listed and removes nothing', () => {
		reactions.set({ m1: [mark('bob', '👍')] });
		mergeReactions([mark('bob', '👍'), mark('eve', '👍'), mark('bob', '🎉', 'm2'), null, { message_id: 'm1' }]);
		expect(get(reactions)).toEqual({ m1: [mark('bob', '👍'), mark('eve', '👍')], m2: [mark('bob', '🎉', 'm2')] });
	});
});
