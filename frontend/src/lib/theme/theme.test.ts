import { get } from 'svelte/store';
import { describe, expect, it, vi } from 'vitest';

async function loadTheme(stored: string | null) {
	if (stored !== null) localStorage.setItem('quelt.theme', stored);
	vi.resetModules();
	return import('./theme');
}

const root = () => document.documentElement;

describe('theme', () => {
	it.each([
		['nothing stored', null, 'dark'],
		['"dark"', 'dark', 'dark'],
		['"light"', 'light', 'light'],
		['another case', 'Light', 'dark'],
		['garbage', 'blue', 'dark']
	])('starts from %s as %s and rewrites the key', async (_name, stored, expected) => {
		const { theme } = await loadTheme(stored);
		expect(get(theme)).toBe(expected);
		expect(localStorage.getItem('quelt.theme')).toBe(expected);
		expect(root().getAttribute('data-theme')).toBe(expected === 'light' ? 'light' : null);
	});

	it('toggles between the two and comes back after two toggles', async () => {
		const { theme, toggleTheme } = await loadTheme(null);
		toggleTheme();
		expect(get(theme)).toBe('light');
		expect(root().getAttribute('data-theme')).toBe('light');
		expect(localStorage.getItem('quelt.theme')).toBe('light');
		toggleTheme();
		expect(get(theme)).toBe('dark');
		expect(root().hasAttribute('data-theme')).toBe(false);
		expect(localStorage.getItem('quelt.theme')).toBe('dark');
	});

	it('is dark and still applies without usable local storage', async () => {
		vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
			throw new DOMException('blocked', 'SecurityError');
		});
		vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
			throw new DOMException('blocked', 'SecurityError');
		});
		const { theme, toggleTheme } = await loadTheme(null);
		expect(get(theme)).toBe('dark');
		toggleTheme();
		expect(root().getAttribute('data-theme')).toBe('light');
	});
});
