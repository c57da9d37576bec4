// The chat search's state that outlives its panel: the query typed and the hit last jumped to,
// both reset when another chat is chosen; and the history a hit needs loaded around it.
import { get } from 'svelte/store';
import type { MessageHit } from '../api/records';
import { loadOlder } from '../engine/client';
import { clientState } from '../realtime/snapshot';
import type { OverlayStack } from './overlayStack.svelte';
import type { Place } from './place.svelte';

/** A message a search hit points to. */
export type HitTarget = Pick<MessageHit, 'message_id' | 'channel_id' | 'seq'>;

const OLDER_AROUND_HIT = 25;
const OLDER_PAGE = 50;

/** Loads the history around a hit that is not among the loaded messages. */
export async function loadAround(hit: HitTarget): Promise<void> {
	if (get(clientState).messages.some((message) => message.id === hit.message_id)) return;
	try {
		await loadOlder(hit.channel_id, hit.seq + OLDER_AROUND_HIT, OLDER_PAGE);
	} catch (error) {
		console.error('loading the history around the hit failed', error);
	}
}

export class ChatSearchState {
	#query = $state('');
	#activeHit = $state<string | null>(null);

	constructor(
		private readonly place: Place,
		private readonly overlays: OverlayStack
	) {}

	get query(): string {
		return this.#query;
	}
	get activeHit(): string | null {
		return this.#activeHit;
	}

	setQuery(query: string): void {
		this.#query = query;
	}

	hitChosen(messageId: string): void {
		this.#activeHit = messageId;
	}

	/** Another chat was chosen: the search starts afresh, and closes. */
	reset(): void {
		this.#query = '';
		this.#activeHit = null;
		if (this.overlays.isOpen('chatSearch')) this.overlays.close('chatSearch');
	}

	/** Ctrl/Cmd+F; false when the browser's own find should run instead. */
	toggle(): boolean {
		if (this.place.session === null || this.place.current === null) return false;
		const overlays = this.overlays;
		if (overlays.isOpen('chatSearch')) {
			overlays.close('chatSearch');
		} else {
			overlays.close('thread');
			overlays.open('chatSearch');
		}
		return true;
	}
}
