// The composer's unsent texts, kept in storage per account: a text written by one account never
// reaches the composer of whoever signs in next, and signing out takes the account's texts away.
import { localGet, localSet } from '../storage/localStore';

export const DRAFTS_KEY = 'quelt.drafts';

type ChannelDrafts = Record<string, string>;

/**
 * The drafts as stored under "quelt.drafts": user id → channel id → text. An entry that is not
 * an account's drafts (the unkeyed channel → text of an older version, or anything unreadable) is
 * left out.
 */
export function parseDrafts(text: string | null): Record<string, ChannelDrafts> {
	if (!text) return {};
	let value: unknown;
	try {
		value = JSON.parse(text);
	} catch {
		return {};
	}
	if (!isRecord(value)) return {};
	const accounts: Record<string, ChannelDrafts> = {};
	for (const [userId, drafts] of Object.entries(value)) {
		if (isRecord(drafts)) accounts[userId] = texts(drafts);
	}
	return accounts;
}

function isRecord(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function texts(drafts: Record<string, unknown>): ChannelDrafts {
	return Object.fromEntries(Object.entries(drafts).filter((entry): entry is [string, string] => typeof entry[1] === 'string'));
}

export class Drafts {
	#accounts = $state<Record<string, ChannelDrafts>>({});

	/** `userId` names the signed-in account, '' while none is. */
	constructor(private readonly userId: () => string) {
		const stored = localGet(DRAFTS_KEY);
		this.#accounts = parseDrafts(stored);
		// What was left out is dropped from storage too, so that nobody is handed it later.
		if (stored !== null && stored !== JSON.stringify(this.#accounts)) this.store();
	}

	/** The signed-in account's drafts, channel id → text. */
	get current(): ChannelDrafts {
		const userId = this.userId();
		return userId === '' ? {} : (this.#accounts[userId] ?? {});
	}

	of(channelId: string): string {
		return this.current[channelId] ?? '';
	}

	/** Every change writes all drafts back to storage; an emptied text is no draft. Without an account nothing is kept. */
	set(channelId: string, text: string): void {
		const userId = this.userId();
		if (userId === '' || this.of(channelId) === text) return;
		const drafts = { ...this.current };
		if (text) drafts[channelId] = text;
		else delete drafts[channelId];
		this.#accounts = { ...this.#accounts, [userId]: drafts };
		this.store();
	}

	/** The account signed out: its drafts leave memory and storage. */
	forget(userId: string): void {
		const { [userId]: _forgotten, ...kept } = this.#accounts;
		this.#accounts = kept;
		this.store();
	}

	private store(): void {
		localSet(DRAFTS_KEY, JSON.stringify(this.#accounts));
	}
}
