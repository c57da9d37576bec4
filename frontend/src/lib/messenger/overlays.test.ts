import { describe, expect, it } from 'vitest';
import { historyMove, listedOverlays, type Overlay } from './overlays';

describe('historyMove', () => {
	it.each<{ name: string; before: Overlay[]; after: Overlay[]; expected: { left: number; came: Overlay[] } }>([
		{ name: 'a push just made, reported, changes nothing', before: ['drawer'], after: ['drawer'], expected: { left: 0, came: [] } },
		{ name: 'Back from drawer+search leaves the search', before: ['drawer', 'search'], after: ['drawer'], expected: { left: 1, came: [] } },
		{ name: 'Back again leaves the drawer', before: ['drawer'], after: [], expected: { left: 1, came: [] } },
		{ name: 'Back over two entries at once', before: ['drawer', 'thread'], after: [], expected: { left: 2, came: [] } },
		{ name: 'Forward onto entries the page left', before: [], after: ['drawer', 'search'], expected: { left: 0, came: ['drawer', 'search'] } },
		{ name: 'an entry of the same overlay reopened is another entry', before: ['thread', 'drawer', 'thread'], after: ['thread', 'drawer'],
			expected: { left: 1, came: [] } },
		{ name: 'a listing that parts early leaves what follows the common start', before: ['drawer', 'thread'], after: ['search'],
			expected: { left: 2, came: ['search'] } }
	])('$name', ({ before, after, expected }) => expect(historyMove(before, after)).toEqual(expected));

	it.each([
		[null, []],
		['text', []],
		[{ overlays: 'drawer' }, []],
		[{ overlays: ['drawer', 'popup', 7, 'search'] }, ['drawer', 'search']]
	])('the state %j lists %j', (state, list) => expect(listedOverlays(state)).toEqual(list));
});
