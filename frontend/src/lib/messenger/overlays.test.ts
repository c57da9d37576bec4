import { describe, expect, it } from 'vitest';
import { historyRule, listedOverlays, type Overlay } from './overlays';

describe('historyRule', () => {
	it.each<{ name: string; listed: Overlay[]; pushes: number; expected: { pushes: number; close: Overlay[] } }>([
		{ name: 'a push just made changes nothing', listed: ['drawer'], pushes: 1, expected: { pushes: 1, close: [] } },
		{ name: 'Back from drawer+search closes the search', listed: ['drawer'], pushes: 2,
			expected: { pushes: 1, close: ['thread', 'search'] } },
		{ name: 'Back again closes the drawer', listed: [], pushes: 1, expected: { pushes: 0, close: ['drawer', 'thread', 'search'] } },
		{ name: 'Back over two entries at once', listed: [], pushes: 2, expected: { pushes: 0, close: ['drawer', 'thread', 'search'] } },
		{ name: 'an entry listing more than counted (forward) closes nothing', listed: ['drawer', 'search'], pushes: 0,
			expected: { pushes: 0, close: [] } }
	])('$name', ({ listed, pushes, expected }) => expect(historyRule(listed, pushes)).toEqual(expected));

	it.each([
		[null, []],
		['text', []],
		[{ overlays: 'drawer' }, []],
		[{ overlays: ['drawer', 'popup', 7, 'search'] }, ['drawer', 'search']]
	])('the state %j lists %j', (state, list) => expect(listedOverlays(state)).toEqual(list));
});
