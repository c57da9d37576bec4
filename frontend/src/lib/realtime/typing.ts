// Who is typing where: channel id → user id → expiry in ms since the epoch. A typing frame
// holds for 4000 ms; the pruner runs every 1000 ms for the page's whole life, signed out too.
import { get, writable } from 'svelte/store';

export type Typing = Record<string, Record<string, number>>;

export const TYPING_HOLD_MS = 4000;
export const TYPING_PRUNE_MS = 1000;

export const typing = writable<Typing>({});

export function noteTyping(channelId: string, userId: string): void {
	typing.update((all) => ({ ...all, [channelId]: { ...all[channelId], [userId]: Date.now() + TYPING_HOLD_MS } }));
}

/** Drops every expired user and every channel left empty; leaves the store alone when nothing expired. */
export function pruneTyping(now = Date.now()): void {
	let expired = false;
	const kept: Typing = {};
	for (const [channelId, users] of Object.entries(get(typing))) {
		const live = Object.entries(users).filter(([, expiry]) => expiry > now);
		if (live.length !== Object.keys(users).length) expired = true;
		if (live.length > 0) kept[channelId] = Object.fromEntries(live);
	}
	if (expired) typing.set(kept);
}

setInterval(() => pruneTyping(), TYPING_PRUNE_MS);
