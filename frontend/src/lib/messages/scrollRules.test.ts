import { describe, expect, it } from 'vitest';
import { fillsView, isStuck, wantsOlder } from './scrollRules';

// A feed of 1000 px showing 400 px: the bottom is at scrollTop 600.
const feed = (scrollTop: number) => ({ scrollTop, scrollHeight: 1000, clientHeight: 400 });

describe('isStuck', () => {
	it.each([
		[600, true],
		[540, true],
		[539, false],
		[0, false]
	])('scrollTop %i → %s', (scrollTop, stuck) => {
		expect(isStuck(feed(scrollTop))).toBe(stuck);
	});

	it('a feed shorter than its view is at the bottom', () => {
		expect(isStuck({ scrollTop: 0, scrollHeight: 300, clientHeight: 400 })).toBe(true);
	});
});

describe('wantsOlder', () => {
	it.each([
		{ scrollTop: 119, now: 1000, until: 0, wants: true },
		{ scrollTop: 120, now: 1000, until: 0, wants: false },
		{ scrollTop: 0, now: 1000, until: 1000, wants: false },
		{ scrollTop: 0, now: 1001, until: 1000, wants: true }
	])('scrollTop $scrollTop at $now, suppressed until $until → $wants', ({ scrollTop, now, until, wants }) => {
		expect(wantsOlder(feed(scrollTop), now, until)).toBe(wants);
	});
});

describe('fillsView', () => {
	it.each([
		{ scrollHeight: 520, clientHeight: 400, fills: true },
		{ scrollHeight: 519, clientHeight: 400, fills: false },
		{ scrollHeight: 0, clientHeight: 0, fills: false }
	])('$scrollHeight px of rows in a view of $clientHeight px → $fills', ({ scrollHeight, clientHeight, fills }) => {
		expect(fillsView({ scrollTop: 0, scrollHeight, clientHeight })).toBe(fills);
	});
});
