// The letter a key chord names. A Latin layout's own letter wins (so Dvorak's K is K); any other
// layout falls back to the physical key, so that a Russian layout's "л" on the K key is still Ctrl+K.

type KeyEvent = Pick<KeyboardEvent, 'key'> & { code?: string };

export function chordLetter(event: KeyEvent): string | null {
	if (/^[a-z]$/i.test(event.key)) return event.key.toLowerCase();
	const physical = /^Key([A-Z])$/.exec(event.code ?? '');
	return physical ? physical[1].toLowerCase() : null;
}
