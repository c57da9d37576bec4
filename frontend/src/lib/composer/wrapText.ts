// Markup around the selection, by shortcut or from the format bar.
import { chordLetter } from '../platform/chordLetter';

export interface Marks {
	open: string;
	close: string;
}

export interface Edited {
	text: string;
	selectionStart: number;
	selectionEnd: number;
}

export const BOLD: Marks = { open: '**', close: '**' };
export const ITALIC: Marks = { open: '_', close: '_' };
export const STRIKE: Marks = { open: '~', close: '~' };
export const CODE: Marks = { open: '`', close: '`' };
export const LINK: Marks = { open: '[', close: '](https://)' };

/** With a selection the result selects it with both marks; without one the caret goes between them. */
export function wrapRange(text: string, start: number, end: number, marks: Marks): Edited {
	const wrapped = text.slice(0, start) + marks.open + text.slice(start, end) + marks.close + text.slice(end);
	if (start === end) {
		const caret = start + marks.open.length;
		return { text: wrapped, selectionStart: caret, selectionEnd: caret };
	}
	return { text: wrapped, selectionStart: start, selectionEnd: end + marks.open.length + marks.close.length };
}

/** The marks a key chord stands for: Ctrl or Cmd with B, I, or Shift+X. */
export function shortcutMarks(
	event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey'> & { code?: string }
): Marks | null {
	if (!event.ctrlKey && !event.metaKey) return null;
	const key = chordLetter(event);
	if (event.shiftKey) return key === 'x' ? STRIKE : null;
	if (key === 'b') return BOLD;
	if (key === 'i') return ITALIC;
	return null;
}
