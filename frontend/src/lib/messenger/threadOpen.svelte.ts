// The open thread: which message it answers, its channel, and the reply being written there.
// It opens as an overlay; however that overlay closes, the thread closes with it.
import { tick } from 'svelte';
import { ServerApi } from '../api/serverApi';
import { subscribe, trackChannels } from '../engine/client';
import type { PendingAttachment } from '../composer/pending.svelte';
import { mergeThreads } from '../realtime/threads';
import type { OverlayStack } from './overlayStack.svelte';
import type { Place } from './place.svelte';

export class ThreadOpen {
	#rootId = $state<string | null>(null);
	#channelId = $state<string | null>(null);
	// The reply being written, shared by every thread and kept in memory only.
	#draft = $state('');
	#attachments = $state<PendingAttachment[]>([]);
	#panel: { focus(): void } | null = null;

	constructor(
		private readonly place: Place,
		private readonly overlays: OverlayStack
	) {
		overlays.onClose('thread', () => {
			this.#rootId = null;
			this.#channelId = null;
		});
	}

	get rootId(): string | null {
		return this.#rootId;
	}
	get channelId(): string | null {
		return this.#channelId;
	}
	get draft(): string {
		return this.#draft;
	}
	get attachments(): PendingAttachment[] {
		return this.#attachments;
	}

	/** The mounted thread panel, which puts the focus in its composer; null while none is. */
	get panel(): { focus(): void } | null {
		return this.#panel;
	}

	panelMounted(panel: { focus(): void } | null): void {
		this.#panel = panel;
	}

	setDraft(text: string): void {
		this.#draft = text;
	}

	setAttachments(list: PendingAttachment[]): void {
		this.#attachments = list;
	}

	/** Opens the thread on a message of the open workspace channel for the user to write in it: its composer takes the focus. */
	async reply(rootMessageId: string): Promise<void> {
		if (!(await this.open(rootMessageId))) return;
		await tick();
		this.#panel?.focus();
	}

	/** Opens the thread on a message of the open workspace channel; resolves to whether it opened. */
	async open(rootMessageId: string): Promise<boolean> {
		const { place, overlays } = this;
		const chat = place.current;
		if (place.session === null || chat === null || chat.kind === 'dm' || place.view !== 'ws') return false;
		try {
			const thread = await ServerApi.postThread(place.token(), chat.workspace_id, chat.id, rootMessageId);
			await trackChannels([{ id: thread.id, workspace_id: thread.workspace_id, name: thread.name, kind: 'thread' }]);
			subscribe(thread.id);
			mergeThreads([thread]);
			this.#draft = '';
			overlays.close('chatSearch');
			this.#rootId = rootMessageId;
			this.#channelId = thread.id;
			overlays.open('thread');
			return true;
		} catch (error) {
			console.error('open thread failed', error);
			return false;
		}
	}
}
