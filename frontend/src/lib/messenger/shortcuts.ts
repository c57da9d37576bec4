// The page's keyboard shortcuts: Ctrl or Cmd with K (quick switcher) or F (chat search).

export type Shortcut = 'switcher' | 'search';

export function shortcutOf(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey'>): Shortcut | null {
	if (!(event.ctrlKey || event.metaKey)) return null;
	const key = event.key.toLowerCase();
	if (key === 'k') return 'switcher';
	if (key === 'f') return 'search';
	return null;
}
