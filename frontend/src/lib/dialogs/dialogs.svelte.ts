// The page operations behind the dialogs: creating channels and workspaces, adding a member,
// forwarding a message and sending shared content to a chat. They act on the page's state
// and leave the dialogs to show their failures; a step that fails after the server already
// accepted the main request is reported on the page instead, so the user is not led to
// repeat what has been done.
import { tick } from 'svelte';
import { ServerApi } from '../api/serverApi';
import type { Channel, ChannelKind, Person, Workspace } from '../api/records';
import { sendMessage, trackChannels } from '../engine/client';
import { openSharedFile } from '../media/sharedFiles';
import type { FileSource } from '../media/fileSource';
import type { ChatState } from '../chat/chatState.svelte';
import { engineRecord } from '../messenger/chats';
import type { EngineLink } from '../messenger/engineLink';
import type { Navigation } from '../messenger/navigation.svelte';
import type { PageSession } from '../messenger/pageSession.svelte';
import type { Place } from '../messenger/place.svelte';
import type { Message } from '../realtime/snapshot';
import { failureText } from './rules';
import { chatTargets, forwardOrigin, type ChatTarget } from './targets';

/** The composer of the open chat, as far as the dialogs reach it: shared files, and the focus. */
export interface ExternalAttach {
	attachExternal(files: FileSource[]): void;
	focus(): void;
}

export class Dialogs {
	#forwarding = $state<Message | null>(null);
	#forwardBusy = $state(false);
	#forwardError = $state('');
	#notice = $state<string | null>(null);
	// Channel lists of the workspaces that are not open, fetched for forwarding; kept for the page's life.
	private fetched = $state<Record<string, Channel[]>>({});

	readonly #targets = $derived.by(() =>
		chatTargets(
			this.place.workspaces,
			{ workspaceId: this.place.workspace?.id ?? null, channels: this.place.channels },
			this.fetched,
			this.place.dms
		)
	);

	constructor(
		private readonly place: Place,
		private readonly navigation: Navigation,
		private readonly engine: EngineLink,
		private readonly share: PageSession,
		private readonly drafts: Pick<ChatState, 'setDraft'>,
		private readonly composer: () => ExternalAttach | null
	) {}

	/** The message the forward dialog is open for. */
	get forwarding(): Message | null {
		return this.#forwarding;
	}
	get forwardBusy(): boolean {
		return this.#forwardBusy;
	}
	get forwardError(): string {
		return this.#forwardError;
	}
	/** A step that failed after its dialog's main request succeeded. */
	get notice(): string | null {
		return this.#notice;
	}
	/** The chats a message or a share can go to. */
	get targets(): ChatTarget[] {
		return this.#targets;
	}

	closeNotice(): void {
		this.#notice = null;
	}

	/** Creates the channel in the open workspace and opens it; resolves once the server has it. */
	async createChannel(name: string, kind: ChannelKind): Promise<void> {
		const workspace = this.place.workspace;
		if (workspace === null) throw new Error('no workspace is open');
		const channel = await ServerApi.postChannel(this.place.token(), workspace.id, name, kind);
		this.place.addChannel(channel);
		this.navigation.selectChannel(channel);
		// The new channel's composer is where the user goes on: its first message.
		await tick();
		this.composer()?.focus();
		// The engine must follow the new channel; the channel exists whether or not this works.
		try {
			await this.engine.connect();
		} catch (error) {
			this.#notice = `Канал #${channel.name} создан, но подключиться к нему не удалось: ${failureText(error)}`;
		}
	}

	async createWorkspaceDone(workspace: Workspace): Promise<void> {
		this.place.addWorkspace(workspace);
		try {
			await this.navigation.openWorkspace(workspace);
		} catch (error) {
			console.error('opening the workspace failed', error);
		}
	}

	/** Adds a person to the open workspace and its open channel, then reloads the members. */
	async addMember(user: Person, canPost: boolean): Promise<void> {
		const { workspace, current } = this.place;
		if (workspace === null || current === null || current.kind === 'dm') throw new Error('no channel is open');
		await ServerApi.addWorkspaceMember(this.place.token(), workspace.id, user.id);
		await ServerApi.addChannelMember(this.place.token(), workspace.id, current.id, user.id, canPost);
		await this.navigation.loadMembers(workspace);
	}

	openForward(message: Message): void {
		if (!message.id) return;
		this.#forwarding = message;
		this.#forwardError = '';
		const openId = this.place.workspace?.id;
		for (const workspace of this.place.workspaces) {
			if (workspace.id === openId || workspace.id in this.fetched) continue;
			ServerApi.listChannels(this.place.token(), workspace.id).then(
				(channels) => (this.fetched = { ...this.fetched, [workspace.id]: channels }),
				(error) => console.error('channel list for forward failed', error)
			);
		}
	}

	closeForward(): void {
		this.#forwarding = null;
	}

	/** Forwards the message's text, then the comment as a message of its own, and goes there. */
	async forwardMessage(target: ChatTarget, comment: string): Promise<void> {
		const message = this.#forwarding;
		if (message === null) return;
		this.#forwardBusy = true;
		this.#forwardError = '';
		try {
			const origin = forwardOrigin(message, this.place.authors);
			await trackChannels([engineRecord(target.channel)]);
			await sendMessage(target.channel.id, { body: message.body, forwarded_from: origin });
		} catch (error) {
			this.#forwardError = failureText(error);
			this.#forwardBusy = false;
			return;
		}
		if (comment !== '') {
			try {
				await sendMessage(target.channel.id, { body: comment });
			} catch (error) {
				this.#notice = `Сообщение переслано, но комментарий не отправлен: ${failureText(error)}`;
			}
		}
		this.#forwardBusy = false;
		this.#forwarding = null;
		await this.goToTarget(target);
	}

	async goToTarget(target: ChatTarget): Promise<void> {
		const { place, navigation } = this;
		const chat = target.channel;
		if (chat.kind === 'dm') {
			const dm = place.dms.find((listed) => listed.channel_id === chat.id);
			if (dm) navigation.goToDm(dm);
			return;
		}
		const workspace = place.workspaces.find((listed) => listed.id === chat.workspace_id);
		if (workspace && workspace.id !== place.workspace?.id) await navigation.openWorkspace(workspace);
		const channel = place.channels.find((listed) => listed.id === chat.id);
		if (channel) navigation.goToChannel(channel);
	}

	closeShare(): void {
		this.share.claimShare();
	}

	/** Opens the chat for the waiting share, puts its text in the draft and its files in the composer. */
	async shareToTarget(target: ChatTarget): Promise<void> {
		const payload = this.share.claimShare();
		if (payload === null) return;
		await this.goToTarget(target);
		await tick();
		if (payload.text.trim() !== '') this.drafts.setDraft(target.channel.id, payload.text);
		const composer = this.composer();
		if (composer === null) return;
		try {
			composer.attachExternal(await Promise.all(payload.files.map(openSharedFile)));
		} catch (error) {
			console.error('share: reading the shared files failed', error);
		}
	}
}
