import { describe, expect, it } from 'vitest';
import { barPosition } from './selectionRect';

describe('barPosition', () => {
	const bar = { width: 100, height: 30 };
	it.each([
		['centred above the selection', { left: 200, top: 50, width: 40, height: 20 }, 400, { left: 170, top: 14 }],
		['held within the left edge', { left: 10, top: 50, width: 20, height: 20 }, 400, { left: 0, top: 14 }],
		['held within the right edge', { left: 380, top: 50, width: 20, height: 20 }, 400, { left: 300, top: 14 }],
		['below when above would leave the window', { left: 200, top: 10, width: 40, height: 20 }, 0, { left: 170, top: 36 }]
	])('%s', (_, selection, composerTop, expected) => {
		expect(barPosition(selection, bar, { width: 400, top: composerTop })).toEqual(expected);
	});
});
