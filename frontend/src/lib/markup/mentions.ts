// Mentions: who may be named with "@" in a conversation, and marking those names in
// rendered message HTML.
import { displayName, type Person } from '../format/person';

/** Names that may be highlighted (lower-cased) and the signed-in user's username. */
export interface MentionContext {
	known: Set<string>;
	self: string;
}

export interface MentionTarget {
	name: string;
	kind: 'user' | 'role';
	display?: string;
}

export interface SignedInUser {
	id: string;
	username: string;
}

export interface Member extends Person {
	user_id: string;
	username: string;
}

export interface Role {
	name: string;
	mentionable_by: string;
}

/** The composer's "@" choices and the renderer's context; none in a direct conversation. */
export function mentionTargets(
	self: SignedInUser,
	peer: Person | null | undefined,
	members: Member[],
	roles: Role[]
): { targets: MentionTarget[]; context: MentionContext | null } {
	if (peer) return { targets: [], context: null };
	const targets: MentionTarget[] = [
		...members
			.filter((member) => member.user_id !== self.id)
			.map((member) => ({ name: member.username, kind: 'user' as const, display: displayName(member) })),
		...roles
			.filter((role) => role.mentionable_by !== 'nobody')
			.map((role) => ({ name: role.name, kind: 'role' as const }))
	].sort((a, b) => a.name.localeCompare(b.name));
	const known = new Set(targets.map((target) => target.name.toLowerCase()));
	known.add(self.username.toLowerCase());
	return { targets, context: { known, self: self.username } };
}

// A tag, whose quoted attribute values may hold ">" (an address with inline code in it),
// or a run of text.
const TOKEN = /<(?:[^>"]|"[^"]*")*>|[^<]+/g;
// Kept character: anything but an ASCII word character or "@", so e-mail addresses stay plain.
const MENTION = /(^|[^A-Za-z0-9_@])@([\p{L}\p{N}_-]+)/gu;

function markText(text: string, context: MentionContext): string {
	return text.replace(MENTION, (whole, kept: string, name: string) => {
		if (!context.known.has(name.toLowerCase())) return whole;
		const own = name.toLowerCase() === context.self.toLowerCase();
		return `${kept}<span class="${own ? 'mention mention-self' : 'mention'}">@${name}</span>`;
	});
}

/** Marks known names in the text of `html`; tags and inline code stay as they are. */
export function highlightMentions(html: string, context: MentionContext | null | undefined): string {
	if (!context || !html.includes('@')) return html;
	let inCode = false;
	return html.replace(TOKEN, (token) => {
		if (token.startsWith('<')) {
			if (token === '<code>') inCode = true;
			else if (token === '</code>') inCode = false;
			return token;
		}
		return inCode || !token.includes('@') ? token : markText(token, context);
	});
}
