// Counts as the rail and the channel rows show and announce them.

/** The bell's badge: the count, capped at "9+". */
export function bellBadge(unread: number): string {
	return unread > 9 ? '9+' : String(unread);
}

/** A button's label with its unread count, when there is one. */
export function withUnread(label: string, unread: number): string {
	return unread > 0 ? `${label}: ${unread} непрочитанных` : label;
}

/** What a workspace button shows without a logo. */
export function workspaceInitial(name: string): string {
	for (const character of name.trim()) return character.toUpperCase();
	return '?';
}

export type RowMarker =
	| { kind: 'mentions'; count: number }
	| { kind: 'muted' }
	| { kind: 'unread'; count: number }
	| null;

/** At most one marker per row: mentions, else muted, else unread. */
export function rowMarker(mentions: number, unread: number, muted: boolean): RowMarker {
	if (mentions > 0) return { kind: 'mentions', count: mentions };
	if (muted) return { kind: 'muted' };
	if (unread > 0) return { kind: 'unread', count: unread };
	return null;
}

/** A row is marked unread when it has mentions, or unread messages and is not muted. */
export function rowIsUnread(mentions: number, unread: number, muted: boolean): boolean {
	return mentions > 0 || (unread > 0 && !muted);
}

/**
 * A colour the server sent, as a style may take it: "#rgb" or "#rrggbb" only. Anything else is
 * no colour, so that a value cannot carry further declarations into the element's style.
 */
export function serverColor(value: string | null | undefined): string | null {
	return typeof value === 'string' && /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i.test(value) ? value : null;
}
