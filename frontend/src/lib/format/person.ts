// How a person is named and pictured wherever the app shows one.

export interface Person {
	username?: string | null;
	first_name?: string | null;
	last_name?: string | null;
}

export interface Tint {
	background: string;
	foreground: string;
}

const TINTS = 4;

/** First and last name; "@" and the username when the person gave neither. */
export function displayName(person: Person): string {
	const parts = [person.first_name, person.last_name].filter((part): part is string => !!part);
	return parts.length > 0 ? parts.join(' ') : `@${person.username ?? ''}`;
}

function firstCharacter(text: string | null | undefined): string {
	// By code point, so a name that starts with an emoji keeps it whole.
	for (const character of (text ?? '').trim()) return character;
	return '';
}

export function initialsOf(person: Person): string {
	const initials = firstCharacter(person.first_name) + firstCharacter(person.last_name);
	if (initials) return initials.toUpperCase();
	return Array.from(person.username ?? '')
		.slice(0, 2)
		.join('')
		.toUpperCase();
}

/** A stable colour pair per user id, from the design tokens. */
export function avatarTint(id: string): Tint {
	let hash = 0;
	for (let i = 0; i < id.length; i++) hash = (Math.imul(hash, 31) + id.charCodeAt(i)) >>> 0;
	const index = hash % TINTS;
	return { background: `var(--tint-${index}-bg)`, foreground: `var(--tint-${index}-fg)` };
}
