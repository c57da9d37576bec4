// The composer's text behaviour on its own: a text area in the document, the composer's props
// and callbacks stood in for.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MentionTarget } from '../markup/mentions';
import { ComposerText } from './composerText.svelte';

const PEOPLE: MentionTarget[] = [
	{ name: 'bob', kind: 'user' },
	{ name: 'boris', kind: 'user' },
	{ name: 'devs', kind: 'role' }
];

function composer({ mentionable = PEOPLE, replying = false, typing = true } = {}) {
	const area = document.body.appendChild(document.createElement('textarea'));
	let value = $state('');
	const calls: string[] = [];
	const text = new ComposerText({
		area: () => area,
		root: () => undefined,
		value: () => value,
		setValue: (edited) => (value = edited),
		mentionable: () => mentionable,
		replying: () => replying,
		send: () => calls.push('send'),
		ontyping: () => (typing ? () => calls.push(`typing at ${Date.now()}`) : undefined),
		oneditlast: () => calls.push('edit last'),
		oncancelreply: () => calls.push('cancel reply')
	});
	/** Types `typed` as the user would: the area and the bound value change, then the input event. */
	const type = (typed: string, caret = typed.length) => {
		area.value = typed;
		value = typed;
		area.setSelectionRange(caret, caret);
		text.input();
	};
	const key = (init: KeyboardEventInit) => {
		const event = new KeyboardEvent('keydown', { cancelable: true, ...init });
		text.keydown(event);
		return event.defaultPrevented;
	};
	return { area, text, calls, type, key, value: () => value };
}

afterEach(() => document.body.replaceChildren());

describe('mentions', () => {
	it('suggests for the "@" word at the caret, moves the highlight round, and inserts the pick with a blank', () => {
		const { text, type, key, value, area } = composer();
		type('hi @bo');
		expect(text.suggestions.map((target) => target.name)).toEqual(['bob', 'boris']);
		expect([key({ key: 'ArrowDown' }), text.highlighted]).toEqual([true, 1]);
		expect([key({ key: 'ArrowDown' }), text.highlighted]).toEqual([true, 0]);
		expect([key({ key: 'ArrowUp' }), text.highlighted]).toEqual([true, 1]);
		expect(key({ key: 'Tab' })).toBe(true);
		expect([value(), area.selectionStart]).toEqual(['hi @boris ', 10]);
		expect(text.suggestions).toEqual([]);
	});

	it('hides on Escape until the caret moves or the text changes; none without anyone to mention', () => {
		const { text, type, key } = composer();
		type('@d');
		expect(key({ key: 'Escape' })).toBe(true);
		expect(text.suggestions).toEqual([]);
		text.readSelection();
		expect(text.suggestions).toEqual([]);
		type('@de');
		expect(text.suggestions.map((target) => target.name)).toEqual(['devs']);

		const nobody = composer({ mentionable: [] });
		nobody.type('@b');
		expect(nobody.text.suggestions).toEqual([]);
	});

	it('picks the highlighted suggestion with Enter instead of sending', () => {
		const { type, key, calls, value } = composer({ typing: false });
		type('@bo');
		expect(key({ key: 'Enter' })).toBe(true);
		expect([value(), calls]).toEqual(['@bob ', []]);
	});
});

describe('keys', () => {
	it.each([
		{ name: 'Enter sends', text: 'hello', init: { key: 'Enter' }, prevented: true, calls: ['send'] },
		{ name: 'Shift+Enter is a new line', text: 'hello', init: { key: 'Enter', shiftKey: true }, prevented: false, calls: [] },
		{ name: 'an Enter while composing is the input method’s', text: 'hello', init: { key: 'Enter', isComposing: true }, prevented: false, calls: [] },
		{ name: 'Up in an empty text edits the last message', text: '', init: { key: 'ArrowUp' }, prevented: false, calls: ['edit last'] },
		{ name: 'Up in a text moves the caret', text: 'a', init: { key: 'ArrowUp' }, prevented: false, calls: [] },
		{ name: 'Escape drops the reply', text: '', init: { key: 'Escape' }, replying: true, prevented: false, calls: ['cancel reply'] }
	])('$name', ({ text: typed, init, replying = false, prevented, calls: expected }) => {
		const { type, key, calls } = composer({ replying, typing: false });
		type(typed);
		expect([key(init), calls]).toEqual([prevented, expected]);
	});

	it('wraps the selection in the chord’s marks and keeps it selected; Escape then only drops the selection', () => {
		const { area, text, type, key, value, calls } = composer({ replying: true, typing: false });
		type('make it bold');
		area.setSelectionRange(8, 12);
		text.readSelection();
		expect(key({ key: 'b', code: 'KeyB', ctrlKey: true })).toBe(true);
		expect([value(), area.selectionStart, area.selectionEnd]).toEqual(['make it **bold**', 8, 16]);
		key({ key: 'Escape' });
		expect([area.selectionStart, area.selectionEnd, calls]).toEqual([16, 16, []]);
	});
});

describe('typing pings and height', () => {
	it('pings at most every two and a half seconds, and not for blank text', () => {
		const now = vi.spyOn(Date, 'now').mockReturnValue(10_000);
		const { type, calls } = composer();
		type('   ');
		type('h');
		now.mockReturnValue(12_500);
		type('he');
		now.mockReturnValue(12_501);
		type('hel');
		expect(calls).toEqual(['typing at 10000', 'typing at 12501']);
	});

	it('grows with the text up to its limit, and takes one line again once emptied', () => {
		const { area, text, type } = composer({ typing: false });
		Object.defineProperty(area, 'scrollHeight', { configurable: true, get: () => 120 });
		type('a\nb\nc');
		expect(area.style.height).toBe('120px');
		Object.defineProperty(area, 'scrollHeight', { configurable: true, get: () => 900 });
		type('a\nb\nc\nd\ne\nf\ng\nh\ni\nj');
		expect(area.style.height).toBe('160px');
		text.emptied();
		expect(area.style.height).toBe('auto');
	});
});
