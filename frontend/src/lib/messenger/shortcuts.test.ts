import { describe, expect, it } from 'vitest';
import { shortcutOf } from './shortcuts';

describe('shortcutOf', () => {
	it.each([
		[{ key: 'k', ctrlKey: true, metaKey: false }, 'switcher'],
		[{ key: 'K', ctrlKey: false, metaKey: true }, 'switcher'],
		[{ key: 'F', ctrlKey: true, metaKey: false }, 'search'],
		[{ key: 'f', ctrlKey: false, metaKey: false }, null],
		[{ key: 'j', ctrlKey: true, metaKey: false }, null],
		// A Russian layout types "л" and "а" on the K and F keys.
		[{ key: 'л', code: 'KeyK', ctrlKey: true, metaKey: false }, 'switcher'],
		[{ key: 'А', code: 'KeyF', ctrlKey: false, metaKey: true }, 'search'],
		[{ key: 'о', code: 'KeyJ', ctrlKey: true, metaKey: false }, null]
	])('%j is %j', (event, shortcut) => expect(shortcutOf(event)).toBe(shortcut));
});
