// The page's keyboard shortcuts: Ctrl or Cmd with K (quick switcher) or F (chat search), on
// whatever keyboard layout.
import { chordLetter } from '../platform/chordLetter';

export type Shortcut = 'switcher' | 'search';

export function shortcutOf(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey'> & { code?: string }): Shortcut | null {
	if (!(event.ctrlKey || event.metaKey)) return null;
	const key = chordLetter(event);
	if (key === 'k') return 'switcher';
	if (key === 'f') return 'search';
	return null;
}
