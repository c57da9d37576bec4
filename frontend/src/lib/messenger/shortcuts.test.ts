import { describe, expect, it } from 'vitest';
import { shortcutOf } from './shortcuts';

describe('shortcutOf', () => {
	it.each([
		[{ key: 'k', ctrlKey: true, metaKey: false }, 'switcher'],
		[{ key: 'K', ctrlKey: false, metaKey: true }, 'switcher'],
		[{ key: 'F', ctrlKey: true, metaKey: false }, 'search'],
		[{ key: 'f', ctrlKey: false, metaKey: false }, null],
		[{ key: 'j', ctrlKey: true, metaKey: false }, null]
	])('%j is %j', (event, shortcut) => expect(shortcutOf(event)).toBe(shortcut));
});
