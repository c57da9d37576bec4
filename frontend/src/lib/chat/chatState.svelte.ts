// The chat pane's part of the page state, and its answers to the message list's and the
// composer's requests. It lives as long as the page: the drafts (kept per account), the replies
// being prepared and the channels whose older history is exhausted outlast any one open chat.
import { get } from 'svelte/store';
import { ServerApi } from '../api/serverApi';
import { deleteMessage, editMessage, loadOlder, sendMessage, sendTyping } from '../engine/client';
import { excerptOf } from '../format/text';
import type { PendingAttachment } from '../composer/pending.svelte';
import type { FileSource } from '../media/fileSource';
import { userIdOf, type Chat } from '../messenger/chats';
import type { OverlayStack } from '../messenger/overlayStack.svelte';
import type { Place } from '../messenger/place.svelte';
import { logged } from '../platform/background';
import { mergeReactions } from '../realtime/reactions';
import { clientState, type Message, type ReplyPreview } from '../realtime/snapshot';
import { channelMessages } from '../realtime/snapshotIntake';
import { mergeThreads } from '../realtime/threads';
import { draftOf, lastEditable, oldestSeq } from './chatView';
import type { Drafts } from './drafts.svelte';

const OLDER_PAGE = 50;

/** What the page asks of a mounted composer. */
export interface ComposerHandle {
	attachExternal(files: FileSource[]): void;
	focus(): void;
}

export class ChatState {
	// Channel id → the composer's pending attachments; memory only.
	#attachments = $state<Record<string, PendingAttachment[]>>({});
	// Channel id → the message the next message there answers.
	#replies = $state<Record<string, ReplyPreview>>({});
	#editingId = $state<string | null>(null);
	#composer: ComposerHandle | null = null;
	// For the page's life: a channel whose history ran out is never asked again.
	private readonly exhausted = new Set<string>();
	private reactionsLoadedFor: string | null = null;
	private openChatId: string | null = null;

	constructor(
		private readonly place: Place,
		private readonly overlays: OverlayStack,
		private readonly draftStore: Drafts,
		private readonly confirm: (question: string) => boolean = (question) => window.confirm(question)
	) {}

	/** The mounted composer, for files shared into the app; null while no chat is open. One pane serves both views. */
	get composer(): ComposerHandle | null {
		return this.#composer;
	}

	composerMounted(handle: ComposerHandle | null): void {
		this.#composer = handle;
	}

	/** The signed-in account's drafts, channel id → text. */
	get drafts(): Record<string, string> {
		return this.draftStore.current;
	}
	/** Channel id → the message the next message there answers. */
	get replies(): Record<string, ReplyPreview> {
		return this.#replies;
	}
	get editingId(): string | null {
		return this.#editingId;
	}

	private chat(): Chat | null {
		return this.place.current;
	}

	selfId(): string {
		const session = this.place.session;
		return this.place.me?.id ?? (session === null ? '' : userIdOf(session));
	}

	// --- the open chat --------------------------------------------------------------------------

	/** The open chat is now `chat`: a change ends editing, closes the thread and the search, and loads its reactions. */
	chatOpened(chat: Chat | null): void {
		const id = chat?.id ?? null;
		if (id === this.openChatId) return;
		this.openChatId = id;
		this.#editingId = null;
		this.overlays.chatChanged();
		if (chat === null || chat.id === this.reactionsLoadedFor) return;
		this.reactionsLoadedFor = chat.id;
		ServerApi.listReactions(this.place.token(), chat.id).then(mergeReactions, logged('loading reactions failed'));
		if (chat.kind !== 'dm') {
			ServerApi.listThreads(this.place.token(), chat.workspace_id, chat.id).then(mergeThreads, logged('loading threads failed'));
		}
	}

	// --- the message list's requests -------------------------------------------------------------

	react(messageId: string, emoji: string): void {
		const chat = this.chat();
		if (chat === null) return;
		// The chips change only through the reaction frame that follows.
		ServerApi.postReaction(this.place.token(), chat.id, messageId, emoji).catch(logged('reaction failed'));
	}

	/** Resolves once older messages, if any, have reached the snapshot; never rejects. */
	async loadOlder(): Promise<void> {
		const chat = this.chat();
		if (chat === null || this.exhausted.has(chat.id)) return;
		const before = oldestSeq(channelMessages(get(clientState).messages, chat.id));
		if (before === null) return;
		try {
			if ((await loadOlder(chat.id, before, OLDER_PAGE)) === 0) this.exhausted.add(chat.id);
		} catch (error) {
			console.error('loading older messages failed', error);
		}
	}

	/** Pins the message in the open workspace channel, or unpins it when it is the pinned one. */
	async togglePin(messageId: string): Promise<void> {
		const chat = this.chat();
		if (chat === null || chat.kind === 'dm') return;
		const pin = chat.pinned_message_id === messageId ? null : messageId;
		try {
			await ServerApi.setPinnedMessage(this.place.token(), chat.id, pin);
		} catch (error) {
			console.error('pinning the message failed', error);
			return;
		}
		this.place.changeChannel(chat.id, { pinned_message_id: pin });
		if (this.place.current?.id === chat.id) this.place.setCurrent({ ...chat, pinned_message_id: pin });
	}

	startEdit(messageId: string): void {
		this.#editingId = messageId;
	}

	cancelEdit(): void {
		this.#editingId = null;
	}

	submitEdit(messageId: string, text: string): void {
		if (text) editMessage(messageId, text);
		this.#editingId = null;
	}

	deleteMessage(messageId: string): void {
		if (this.confirm('Удалить сообщение?')) deleteMessage(messageId);
		this.#editingId = null;
	}

	reply(message: Message): void {
		const chat = this.chat();
		if (chat === null || message.id === null) return;
		const reply = { message_id: message.id, author_id: message.author_id, excerpt: excerptOf(message.body), deleted: false };
		this.#replies = { ...this.#replies, [chat.id]: reply };
		// What the user types next is the answer.
		this.#composer?.focus();
	}

	// --- the composer's requests ------------------------------------------------------------------

	draftOf(channelId: string): string {
		return this.draftStore.of(channelId);
	}

	setDraft(channelId: string, text: string): void {
		this.draftStore.set(channelId, text);
	}

	attachmentsOf(channelId: string): PendingAttachment[] {
		return this.#attachments[channelId] ?? [];
	}

	setAttachments(channelId: string, list: PendingAttachment[]): void {
		this.#attachments = { ...this.#attachments, [channelId]: list };
	}

	typing(): void {
		const chat = this.chat();
		if (chat !== null) sendTyping(chat.id);
	}

	editLast(): void {
		const chat = this.chat();
		if (chat === null) return;
		const id = lastEditable(channelMessages(get(clientState).messages, chat.id), this.selfId());
		if (id !== null) this.#editingId = id;
	}

	cancelReply(): void {
		const chat = this.chat();
		if (chat !== null) this.dropReply(chat.id);
	}

	private dropReply(channelId: string): void {
		const { [channelId]: _dropped, ...kept } = this.#replies;
		this.#replies = kept;
	}

	/** Not awaited: the engine shows the message as sending at once and reports a failure on its row. */
	send(body: string, attachmentIds: string[]): void {
		const chat = this.chat();
		if (chat === null) return;
		sendMessage(chat.id, draftOf(body, this.#replies[chat.id], attachmentIds)).catch(logged('sending the message failed'));
		this.dropReply(chat.id);
	}

	sendSticker(stickerId: string): void {
		const chat = this.chat();
		if (chat === null) return;
		sendMessage(chat.id, { body: '', sticker_id: stickerId }).catch(logged('sending the sticker failed'));
	}
}
