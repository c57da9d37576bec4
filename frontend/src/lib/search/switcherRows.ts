// The quick switcher's rows: local matches of channels and people at once, the server's people
// and message hits once they arrive, in one order and cut to what fits the palette.
import type { Channel, Conversation, Member, MessageHit } from '../api/records';
import { displayName } from '../format/person';
import type { Message } from '../realtime/snapshot';

export interface SwitcherPerson {
	username: string;
	first_name: string;
	last_name: string;
}

export type SwitcherRow =
	| { kind: 'channel'; key: string; channel: Channel }
	| { kind: 'person'; key: string; username: string; person: SwitcherPerson; userId: string; hasAvatar: boolean }
	| { kind: 'message'; key: string; message: Message }
	| { kind: 'hit'; key: string; hit: MessageHit };

export interface SwitcherSources {
	channels: readonly Channel[];
	members: readonly Member[];
	dms: readonly Conversation[];
	messages: readonly Message[];
	selfId: string;
	/** The server's person search for the current query. */
	foundPeople: readonly { id: string; username: string; first_name: string; last_name: string; has_avatar: boolean }[];
	/** The server's message search for the current query. */
	foundHits: readonly MessageHit[];
}

export const MAX_ROWS = 24;
const LOCAL_MESSAGES = 8;
const MIN_MESSAGE_QUERY = 2;
export const MIN_SERVER_QUERY = 2;

/** What the input is matched against locally. */
export function localQuery(input: string): string {
	return input.trim().toLowerCase();
}

/** What the server is asked for: one leading "@" left out. */
export function serverQuery(input: string): string {
	return input.trim().replace(/^@/, '');
}

function personRow(userId: string, person: SwitcherPerson & { has_avatar: boolean }): SwitcherRow {
	const { username, first_name, last_name } = person;
	return {
		kind: 'person',
		key: `person:${userId}`,
		username,
		person: { username, first_name, last_name },
		userId,
		hasAvatar: person.has_avatar
	};
}

export function switcherRows(input: string, sources: SwitcherSources): SwitcherRow[] {
	const query = localQuery(input);
	const rows: SwitcherRow[] = [];
	for (const channel of sources.channels) {
		if (channel.name.toLowerCase().includes(query)) rows.push({ kind: 'channel', key: `channel:${channel.id}`, channel });
	}

	const known = new Set<string>([sources.selfId]);
	const matches = (person: SwitcherPerson) =>
		person.username.toLowerCase().includes(query) || displayName(person).toLowerCase().includes(query);
	const local = [
		...sources.members.map((member) => ({ id: member.user_id, person: member })),
		...sources.dms.map((dm) => ({ id: dm.other.user_id, person: dm.other }))
	];
	for (const { id, person } of local) {
		if (known.has(id)) continue;
		known.add(id);
		if (matches(person)) rows.push(personRow(id, person));
	}
	for (const person of sources.foundPeople) {
		if (known.has(person.id)) continue;
		known.add(person.id);
		rows.push(personRow(person.id, person));
	}

	if (sources.foundHits.length > 0) {
		for (const hit of sources.foundHits) rows.push({ kind: 'hit', key: `hit:${hit.message_id}`, hit });
	} else if (query.length >= MIN_MESSAGE_QUERY) {
		const found = sources.messages.filter((message) => message.deleted_at === null && message.body.toLowerCase().includes(query));
		for (const message of found.slice(-LOCAL_MESSAGES).reverse()) {
			rows.push({ kind: 'message', key: `message:${message.client_msg_id}`, message });
		}
	}
	return rows.slice(0, MAX_ROWS);
}

/** The group heading above row `index`, where a new kind of rows begins. */
export function headingAt(rows: readonly SwitcherRow[], index: number): string | null {
	const group = (row: SwitcherRow) => (row.kind === 'hit' ? 'message' : row.kind);
	const kind = group(rows[index]);
	if (index > 0 && group(rows[index - 1]) === kind) return null;
	return { channel: 'КАНАЛЫ', person: 'ЛЮДИ', message: 'СООБЩЕНИЯ' }[kind];
}
