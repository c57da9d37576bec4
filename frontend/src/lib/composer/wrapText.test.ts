import { describe, expect, it } from 'vitest';
import { BOLD, ITALIC, LINK, shortcutMarks, STRIKE, wrapRange } from './wrapText';

describe('wrapRange', () => {
	it('selects the word with both marks after wrapping a selection', () => {
		expect(wrapRange('say word now', 4, 8, BOLD)).toEqual({ text: 'say **word** now', selectionStart: 4, selectionEnd: 12 });
	});

	it('puts the caret between the marks without a selection', () => {
		expect(wrapRange('ab', 1, 1, BOLD)).toEqual({ text: 'a****b', selectionStart: 3, selectionEnd: 3 });
	});

	it('uses the link\'s own closing mark', () => {
		expect(wrapRange('site', 0, 4, LINK)).toEqual({ text: '[site](https://)', selectionStart: 0, selectionEnd: 16 });
	});
});

describe('shortcutMarks', () => {
	const key = (k: string, extra: Partial<KeyboardEvent> = {}) => ({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, ...extra });
	it.each([
		[key('b', { ctrlKey: true }), BOLD],
		[key('b', { metaKey: true }), BOLD],
		[key('i', { ctrlKey: true }), ITALIC],
		[key('X', { ctrlKey: true, shiftKey: true }), STRIKE],
		[key('x', { metaKey: true, shiftKey: true }), STRIKE],
		[key('x', { ctrlKey: true }), null],
		[key('b'), null],
		[key('B', { ctrlKey: true, shiftKey: true }), null],
		// A Russian layout: the letters its keys type are not Latin, the physical keys are.
		[key('и', { ctrlKey: true, code: 'KeyB' }), BOLD],
		[key('ш', { ctrlKey: true, code: 'KeyI' }), ITALIC],
		[key('Ч', { ctrlKey: true, shiftKey: true, code: 'KeyX' }), STRIKE]
	])('%j', (event, marks) => {
		expect(shortcutMarks(event)).toEqual(marks);
	});
});
