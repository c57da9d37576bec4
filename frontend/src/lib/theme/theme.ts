// The colour theme: dark by default, light on request, remembered across reloads. The host
// page's pre-paint script applies the stored choice before the first paint; this store keeps
// the page in step afterwards.
import { writable } from 'svelte/store';
import { localGet, localSet } from '../storage/localStore';

export type Theme = 'dark' | 'light';

export const THEME_KEY = 'quelt.theme';

function storedTheme(): Theme {
	const stored = localGet(THEME_KEY);
	return stored === 'light' || stored === 'dark' ? stored : 'dark';
}

export const theme = writable<Theme>(storedTheme());

theme.subscribe((value) => {
	if (typeof document === 'undefined') return;
	if (value === 'light') document.documentElement.setAttribute('data-theme', 'light');
	else document.documentElement.removeAttribute('data-theme');
	localSet(THEME_KEY, value);
});

export function toggleTheme(): void {
	theme.update((value) => (value === 'dark' ? 'light' : 'dark'));
}
