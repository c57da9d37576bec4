// The drafts per account: what one account wrote never reaches another, and nothing of an older
// version's unkeyed drafts is handed on.
import { beforeEach, describe, expect, it } from 'vitest';
import { DRAFTS_KEY, Drafts, parseDrafts } from './drafts.svelte';

function stored(): unknown {
	const text = localStorage.getItem(DRAFTS_KEY);
	return text === null ? null : JSON.parse(text);
}

beforeEach(() => localStorage.clear());

describe('parseDrafts', () => {
	it.each([
		[null, {}],
		['not json', {}],
		['[1,2]', {}],
		['"text"', {}],
		['{"c1":"text","c2":7}', {}],
		['{"u1":{"c1":"text","c2":7},"u2":[],"u3":"x"}', { u1: { c1: 'text' } }]
	])('%j gives %j', (text, drafts) => expect(parseDrafts(text)).toEqual(drafts));
});

describe('the drafts store', () => {
	it('keeps each account its own drafts and forgets an account that signed out', () => {
		let user = 'u-alice';
		const drafts = new Drafts(() => user);
		drafts.set('c-general', 'от алисы');
		drafts.set('c-private', 'тайна');
		expect(stored()).toEqual({ 'u-alice': { 'c-general': 'от алисы', 'c-private': 'тайна' } });

		drafts.forget('u-alice');
		user = '';
		expect([drafts.current, stored()]).toEqual([{}, {}]);
		drafts.set('c-general', 'без входа');
		expect(stored()).toEqual({});

		user = 'u-bob';
		expect([drafts.of('c-general'), drafts.of('c-private'), drafts.current]).toEqual(['', '', {}]);
		drafts.set('c-general', 'от боба');
		// A new page reads what the last one kept.
		expect(new Drafts(() => 'u-bob').current).toEqual({ 'c-general': 'от боба' });
		expect(new Drafts(() => 'u-alice').current).toEqual({});
	});

	it("drops an older version's unkeyed drafts from storage at the first read", () => {
		localStorage.setItem(DRAFTS_KEY, JSON.stringify({ 'c-general': 'чей-то текст', 'u-bob': { 'c-random': 'своё' } }));
		const drafts = new Drafts(() => 'c-general');
		expect(drafts.current).toEqual({});
		expect(stored()).toEqual({ 'u-bob': { 'c-random': 'своё' } });
	});
});
