// Where every navigation request leads: the rail, the lists, the quick switcher, deep links,
// notifications and search hits. Everything runs on the page's event loop, interleaving only at awaits.
import { tick } from 'svelte';
import { ServerApi } from '../api/serverApi';
import type { Channel, Conversation, Role, Workspace } from '../api/records';
import { logged, started } from '../platform/background';
import { isNarrow } from '../platform/viewport';
import { markNotificationsRead } from '../realtime/notifications';
import type { DeepLinkRequest } from '../realtime/pendingDeepLink';
import type { Message } from '../realtime/snapshot';
import { errorText } from '../shell/bridge';
import { loadAround, type ChatSearchState, type HitTarget } from './chatSearchState.svelte';
import type { EngineLink } from './engineLink';
import type { OverlayStack } from './overlayStack.svelte';
import type { Place } from './place.svelte';
import { dmToShow } from './restorePlace';
import type { ThreadOpen } from './threadOpen.svelte';

export class Navigation {
	#focusMessageId = $state<string | null>(null);
	// The message to focus once a deep link's channel is open (a thread's root, when it is one).
	#pendingFocus: string | null = null;
	// Raised by every workspace load: a load that finds it changed is overtaken and drops its answers.
	#workspaceLoad = 0;

	constructor(
		private readonly place: Place,
		private readonly overlays: OverlayStack,
		private readonly engine: EngineLink,
		private readonly threads: ThreadOpen,
		private readonly search: ChatSearchState
	) {}

	/** The message the open chat scrolls to and marks, or null. */
	get focusMessageId(): string | null {
		return this.#focusMessageId;
	}
	private focus(messageId: string | null): void {
		this.#focusMessageId = messageId;
	}

	/**
	 * Opens the workspace on its first channel and reconnects the engine. Resolves to whether
	 * this is still the latest workspace load; an overtaken load changes nothing after its start.
	 */
	async openWorkspace(workspace: Workspace): Promise<boolean> {
		const load = ++this.#workspaceLoad;
		const latest = () => load === this.#workspaceLoad;
		const place = this.place;
		place.enterWorkspace(workspace);
		place.setLoadingWorkspace(true);
		try {
			// The members and roles are asked for with the channels, not after them.
			const listed = ServerApi.listChannels(place.token(), workspace.id);
			const members = started(this.loadMembers(workspace, latest));
			const channels = await listed;
			if (!latest()) return false;
			place.setChannels(channels);
			await members;
			if (!latest()) return false;
			await this.engine.connect();
			return latest();
		} finally {
			if (latest()) place.setLoadingWorkspace(false);
		}
	}

	/** The members, then the roles (a failed roles load gives none); a failed members load is the caller's. */
	async loadMembers(workspace: Workspace, latest: () => boolean = () => this.place.workspace === workspace): Promise<void> {
		const asked = ServerApi.listMembers(this.place.token(), workspace.id);
		const rolesAsked = started(ServerApi.listRoles(this.place.token(), workspace.id));
		const members = await asked;
		if (!latest()) return;
		this.place.setMembers(members);
		let roles: Role[] = [];
		try {
			roles = await rolesAsked;
		} catch (error) {
			console.error('loading roles failed', error);
		}
		if (latest()) this.place.setRoles(roles);
	}

	/** The rail's choice of a workspace. */
	async pickWorkspace(workspace: Workspace): Promise<void> {
		const place = this.place;
		if (place.workspace?.id === workspace.id) {
			if (place.view === 'ws') return;
			place.setView('ws');
			place.setCurrent(place.channels.find((channel) => channel.id === place.lastChannelId) ?? place.channels[0] ?? null);
			return;
		}
		try {
			await this.openWorkspace(workspace);
		} catch (error) {
			console.error('opening the workspace failed', error);
		}
	}

	selectChannel(channel: Channel): void {
		this.place.openChannel(channel);
		this.chatChosen();
	}

	selectDm(dm: Conversation): void {
		this.place.openDm(dm);
		this.chatChosen();
	}

	private chatChosen(): void {
		this.focus(null);
		this.search.reset();
		this.overlays.close('drawer');
	}

	showDms(): void {
		const place = this.place;
		place.setView('dms');
		const dm = dmToShow(place.dms, place.lastDmId);
		if (dm === null) place.setCurrent(null);
		else place.openDm(dm);
	}

	/** A workspace channel chosen outside the channel list (the quick switcher, a forward's target). */
	goToChannel(channel: Channel): void {
		this.place.setView('ws');
		this.selectChannel(channel);
	}

	/** A conversation chosen outside the conversation list. */
	goToDm(dm: Conversation): void {
		this.place.setView('dms');
		this.selectDm(dm);
	}

	/**
	 * Opens the conversation with `username`, as the server finds or starts it; a new one has the
	 * engine reconnected. A refusal is told to the user.
	 */
	async startConversation(username: string): Promise<void> {
		try {
			const dm = await ServerApi.postDm(this.place.token(), username);
			if (!this.place.dms.some((listed) => listed.channel_id === dm.channel_id)) {
				this.place.addDm(dm);
				await this.engine.connect();
			}
			this.goToDm(dm);
		} catch (error) {
			const text = errorText(error);
			window.alert(/^404: /.test(text) ? `@${username} не найден` : text);
		}
	}

	/** Opens any channel the user may see by its id; resolves to whether it opened. */
	async openChannelById(channelId: string, threadAllowed = true): Promise<boolean> {
		const channel = this.place.channels.find((listed) => listed.id === channelId);
		if (channel) {
			this.goToChannel(channel);
			return true;
		}
		const findDm = () => this.place.dms.find((dm) => dm.channel_id === channelId);
		let dm = findDm();
		if (!dm) {
			await this.engine.reloadDms();
			dm = findDm();
		}
		if (dm) {
			this.goToDm(dm);
			return true;
		}
		return this.locateChannel(channelId, threadAllowed);
	}

	/**
	 * Asks the server where a channel lives and opens it there. A thread's parent is opened
	 * without looking for a thread again, so a server that names a thread as a parent cannot
	 * send the page round in circles.
	 */
	private async locateChannel(channelId: string, threadAllowed: boolean): Promise<boolean> {
		try {
			const place = await ServerApi.getChannelLocation(this.place.token(), channelId);
			if (place.kind === 'thread') {
				const { parent_channel_id: parent, root_message_id: root } = place;
				if (!threadAllowed || !parent || !root) return false;
				if (!(await this.openChannelById(parent, false))) return false;
				this.#pendingFocus = root;
				await this.threads.open(root);
				return true;
			}
			const workspace = this.place.workspaces.find((listed) => listed.id === place.workspace_id);
			if (!workspace || !(await this.openWorkspace(workspace))) return false;
			const channel = this.place.channels.find((listed) => listed.id === channelId);
			if (!channel) return false;
			this.selectChannel(channel);
			return true;
		} catch (error) {
			console.error('opening a channel by id failed', error);
			return false;
		}
	}

	/** Opens a channel, and the message in it, from a deep link, a notification or a search result. */
	async openDeepLink(request: DeepLinkRequest): Promise<void> {
		this.focus(null);
		this.#pendingFocus = request.messageId;
		const notificationId = request.notificationId;
		if (notificationId) {
			markNotificationsRead({ ids: [notificationId] });
			ServerApi.postNotificationsRead(this.place.token(), { ids: [notificationId] }).catch(
				logged('marking the notification read failed')
			);
		}
		let opened = false;
		try {
			opened = await this.openChannelById(request.channelId);
		} catch (error) {
			console.error('deep link: opening the channel failed', error);
		}
		if (!opened) {
			console.warn('deep link: the channel could not be opened', request.channelId);
			return;
		}
		this.focus(this.#pendingFocus);
	}

	// --- search hits ------------------------------------------------------------------------

	/** A chat-search hit: focused again on every jump, also to the same message. */
	async jumpToSearchHit(hit: HitTarget): Promise<void> {
		this.search.hitChosen(hit.message_id);
		await loadAround(hit);
		if (isNarrow()) this.overlays.close('chatSearch');
		this.focus(null);
		await tick();
		this.focus(hit.message_id);
	}

	/** A quick-switcher server hit. */
	async openMessageHit(hit: HitTarget): Promise<void> {
		await this.openDeepLink({ channelId: hit.channel_id, messageId: hit.message_id, notificationId: null });
		await loadAround(hit);
	}

	/** A quick-switcher hit among the loaded messages. */
	async openLocalMessage(message: Message): Promise<void> {
		if (!message.id) return;
		await this.openDeepLink({ channelId: message.channel_id, messageId: message.id, notificationId: null });
	}
}
