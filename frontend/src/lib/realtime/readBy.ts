// How far other members have read, by channel id: the highest `last_read_seq` reached.
import { writable } from 'svelte/store';
import { isFrame, numberField, textField, type Frame } from './frameFields';

export const readBy = writable<Record<string, number>>({});

/** Replaces the store with the page's GET /read-state reply. */
export function setReadBy(list: unknown[]): void {
	const next: Record<string, number> = {};
	for (const entry of list) {
		if (!isFrame(entry)) continue;
		const channelId = textField(entry, 'channel_id');
		const seq = numberField(entry, 'last_read_seq');
		if (channelId !== null && seq !== null) next[channelId] = seq;
	}
	readBy.set(next);
}

/** A read frame of another user: the channel's value only ever goes up. */
export function raiseReadBy(frame: Frame): void {
	const channelId = textField(frame, 'channel_id');
	const seq = numberField(frame, 'last_read_seq');
	if (channelId === null || seq === null) return;
	readBy.update((all) => (seq > (all[channelId] ?? 0) ? { ...all, [channelId]: seq } : all));
}
