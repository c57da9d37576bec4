// When each user was last seen, as presence frames tell it.
import { writable } from 'svelte/store';

export const lastSeen = writable<Record<string, string>>({});

export function noteLastSeen(userId: string, at: string | null | undefined): void {
	if (!at) return;
	lastSeen.update((all) => ({ ...all, [userId]: at }));
}
