// The messenger page's state and operations: what is open, how it is restored after a start,
// and where every navigation request (rail, lists, search hits, notifications, deep links)
// leads. The component renders it and feeds it the page's events; everything here runs on
// the page's event loop and interleaves only at its awaits.
import { tick } from 'svelte';
import { get } from 'svelte/store';
import { ServerApi } from '../api/serverApi';
import type { Channel, Conversation, Member, MessageHit, PresenceMode, Profile, Role, Workspace } from '../api/records';
import { caughtUp, connect, disconnect, loadOlder, markRead, setToken, subscribe, trackChannels } from '../engine/client';
import { takeSharedPayload, type SharedPayload } from '../android/sharing';
import type { PendingAttachment } from '../composer/pending.svelte';
import { isNarrow } from '../platform/viewport';
import { registerPush, unregisterPush } from '../push/register';
import {
	markNotificationsRead,
	setNotifications,
	setNotificationsUnread,
	type NotificationItem,
	type Notifications
} from '../realtime/notifications';
import type { DeepLinkRequest } from '../realtime/pendingDeepLink';
import { setReadBy } from '../realtime/readBy';
import { clientState, type EngineSnapshot, type Message } from '../realtime/snapshot';
import { channelMessages } from '../realtime/snapshotIntake';
import { mergeThreads } from '../realtime/threads';
import { pageVisible } from '../realtime/visibility';
import {
	getValidToken,
	onSessionExpired,
	onTokenChanged,
	restoreSession,
	SessionExpired,
	signOut,
	type StoredSession
} from '../session/authSession';
import { errorText, inShell, invoke } from '../shell/bridge';
import { localGet, localSet } from '../storage/localStore';
import { authorMap, dmChannel, DRAFTS_KEY, engineRecord, parseDrafts, userIdOf, type Chat } from './chats';
import { historyRule, type Overlay } from './overlays';
import { dmToShow, restoredChannel, restorePlace } from './restorePlace';
import { forgetStoredPlace, readStoredPlace, type View } from './storedPlace';

/** The history entries that hold the open overlays (the client router's shallow entries). */
export interface OverlayHistory {
	/** The overlays the current entry lists. */
	listed(): Overlay[];
	/** Pushes an entry for the same address listing `overlays`; throws when the router refuses. */
	push(overlays: Overlay[]): void;
	back(): void;
}

export interface Flags {
	drawer: boolean;
	members: boolean;
	addMember: boolean;
	createChannel: boolean;
	createWorkspace: boolean;
	quickSwitcher: boolean;
	notifications: boolean;
	accountMenu: boolean;
	profileEditor: boolean;
	sessions: boolean;
	about: boolean;
	chatSearch: boolean;
}

function closedFlags(): Flags {
	return {
		drawer: false,
		members: false,
		addMember: false,
		createChannel: false,
		createWorkspace: false,
		quickSwitcher: false,
		notifications: false,
		accountMenu: false,
		profileEditor: false,
		sessions: false,
		about: false,
		chatSearch: false
	};
}

/** A message a search hit points to. */
type HitTarget = Pick<MessageHit, 'message_id' | 'channel_id' | 'seq'>;

const OLDER_AROUND_HIT = 25;
const OLDER_PAGE = 50;

function hasMessage(snapshot: EngineSnapshot, messageId: string): boolean {
	return snapshot.messages.some((message) => message.id === messageId);
}

function highestSeq(messages: readonly Message[], channelId: string): number {
	let highest = 0;
	for (const message of channelMessages(messages, channelId)) if (message.seq > highest) highest = message.seq;
	return highest;
}

/** A request started before it is awaited: a failure before the await is not reported as unhandled. */
function started<T>(request: Promise<T>): Promise<T> {
	request.catch(() => {});
	return request;
}

function logged(text: string): (error: unknown) => void {
	return (error) => console.error(text, error);
}

export class PageState {
	session = $state<StoredSession | null>(null);
	booting = $state(false);
	restoreFailed = $state(false);
	/** The text of what stopped the last resume or sign-in from loading the messenger, or null. */
	failure = $state<string | null>(null);
	view = $state<View>('ws');
	workspaces = $state<Workspace[]>([]);
	workspace = $state<Workspace | null>(null);
	channels = $state<Channel[]>([]);
	current = $state<Chat | null>(null);
	lastChannelId = $state<string | null>(null);
	lastDmId = $state<string | null>(null);
	loadingWorkspace = $state(false);
	dms = $state<Conversation[]>([]);
	members = $state<Member[]>([]);
	roles = $state<Role[]>([]);
	me = $state<Profile | null>(null);
	avatarVersion = $state(0);
	focusMessageId = $state<string | null>(null);
	online = $state(typeof navigator === 'undefined' ? true : navigator.onLine);
	visible = $state(pageVisible());
	open = $state<Flags>(closedFlags());
	threadRootId = $state<string | null>(null);
	threadChannelId = $state<string | null>(null);
	/** The reply being written, shared by every thread and kept in memory only. */
	threadDraft = $state('');
	threadAttachments = $state<PendingAttachment[]>([]);
	sharePayload = $state<SharedPayload | null>(null);
	searchQuery = $state('');
	searchActiveHit = $state<string | null>(null);
	drafts = $state<Record<string, string>>(parseDrafts(localGet(DRAFTS_KEY)));
	readonly authors = $derived(authorMap(this.members, this.dms, this.me, this.avatarVersion));
	/** The time the presence lines are written for; the page moves it on every minute. */
	presenceNow = $state(Date.now());

	// Overlay entries this page pushed and that are still behind the current one.
	private pushes = 0;
	// Waiting for the history to report the entry that Back lands on.
	private historyWaiters: (() => void)[] = [];
	// The message to focus once a deep link's channel is open (a thread's root, when it is one).
	private pendingFocus: string | null = null;
	// Raised by every workspace load: a load that finds it changed has been overtaken, and its
	// answers are dropped.
	private workspaceLoad = 0;

	constructor(
		private readonly history: OverlayHistory,
		private readonly signedOut: () => void
	) {}

	private token(): string {
		if (this.session === null) throw new SessionExpired();
		return this.session.token;
	}

	// --- start ------------------------------------------------------------------------------

	/**
	 * Follows the session module: each new token goes to the page and the engine, and a session
	 * that ends on its own signs the page out. Returns the function that stops following.
	 */
	followSession(): () => void {
		const stops = [
			onTokenChanged((token) => {
				if (this.session) this.session = { ...this.session, token };
				setToken(token);
			}),
			onSessionExpired(() => this.signOutPage())
		];
		return () => stops.forEach((stop) => stop());
	}

	/** Restores the stored session (the one the start restored, or the stored one now) and the last place. */
	async resumeSession(restored: StoredSession | null = restoreSession()): Promise<void> {
		if (restored === null) {
			if (this.session !== null) this.signOutPage();
			return;
		}
		this.session = restored;
		try {
			const stored = readStoredPlace();
			await this.loadLists();
			const place = restorePlace(stored, this.workspaces, this.dms);
			if (place.workspace !== null) {
				if (await this.openWorkspace(place.workspace)) {
					const channel = restoredChannel(this.channels, stored.channelId);
					if (channel !== null) {
						this.current = channel;
						this.lastChannelId = channel.id;
					}
				}
			} else {
				await this.connectEngine();
			}
			if (place.dmId !== null) this.lastDmId = place.dmId;
			if (place.showDms) this.showDms();
			await this.countsKnown();
			this.restoreFailed = false;
			this.failure = null;
		} catch (error) {
			// A session that ended meanwhile has signed the page out already.
			if (this.session === null) return;
			if (error instanceof SessionExpired) {
				this.signOutPage();
				return;
			}
			console.error('restoring the session failed', error);
			this.restoreFailed = true;
			this.failure = errorText(error);
		}
	}

	/** After the sign-in screen handed over a session that the session module has adopted. */
	async completeSignIn(session: StoredSession): Promise<void> {
		this.session = session;
		try {
			await this.loadLists();
			const first = this.workspaces[0];
			if (first) {
				await this.openWorkspace(first);
			} else {
				await this.connectEngine();
				this.showDms();
			}
			await this.countsKnown();
			this.failure = null;
		} catch (error) {
			if (error instanceof SessionExpired) {
				this.signOutPage();
				return;
			}
			console.error('loading the messenger failed', error);
			this.failure = errorText(error);
		}
	}

	// The start shows its loading state until the lists are ordered by the server's counts, so that
	// no row moves under the pointer; counts that cannot be had leave the order to the next sync.
	private async countsKnown(): Promise<void> {
		try {
			await caughtUp();
		} catch (error) {
			console.error('the first sync failed', error);
		}
	}

	// The three are asked for at once and taken in this order, so that a failure is the same one as asked one by one.
	private async loadLists(): Promise<void> {
		const workspaces = ServerApi.listWorkspaces(this.token());
		const dms = started(ServerApi.listDms(this.token()));
		const me = started(ServerApi.getMe(this.token()));
		this.workspaces = await workspaces;
		this.dms = await dms;
		this.me = await me;
	}

	/** The browser is online again: a resume that failed is tried once more. */
	async cameOnline(): Promise<void> {
		this.online = true;
		if (!this.restoreFailed) return;
		this.restoreFailed = false;
		await this.resumeSession();
	}

	takeShare(): void {
		const payload = takeSharedPayload();
		if (payload !== null) this.sharePayload = payload;
	}

	// --- workspaces, channels and conversations ------------------------------------------------

	/**
	 * Opens the workspace on its first channel and reconnects the engine. Resolves to whether
	 * this is still the latest workspace load; an overtaken load changes nothing after its start.
	 */
	async openWorkspace(workspace: Workspace): Promise<boolean> {
		const load = ++this.workspaceLoad;
		const latest = () => load === this.workspaceLoad;
		this.view = 'ws';
		this.workspace = workspace;
		this.loadingWorkspace = true;
		try {
			// The members and roles are asked for with the channels, not after them.
			const listed = ServerApi.listChannels(this.token(), workspace.id);
			const members = started(this.loadMembers(workspace, latest));
			const channels = await listed;
			if (!latest()) return false;
			this.channels = channels;
			this.current = channels[0] ?? null;
			this.lastChannelId = channels[0]?.id ?? null;
			await members;
			if (!latest()) return false;
			await this.connectEngine();
			return latest();
		} finally {
			if (latest()) this.loadingWorkspace = false;
		}
	}

	/** The members, then the roles (a failed roles load gives none); a failed members load is the caller's. */
	async loadMembers(workspace: Workspace, latest: () => boolean = () => this.workspace === workspace): Promise<void> {
		const asked = ServerApi.listMembers(this.token(), workspace.id);
		const rolesAsked = started(ServerApi.listRoles(this.token(), workspace.id));
		const members = await asked;
		if (!latest()) return;
		this.members = members;
		let roles: Role[] = [];
		try {
			roles = await rolesAsked;
		} catch (error) {
			console.error('loading roles failed', error);
		}
		if (latest()) this.roles = roles;
	}

	/** The rail's choice of a workspace. */
	async pickWorkspace(workspace: Workspace): Promise<void> {
		if (this.workspace?.id === workspace.id) {
			if (this.view === 'ws') return;
			this.view = 'ws';
			this.current = this.channels.find((channel) => channel.id === this.lastChannelId) ?? this.channels[0] ?? null;
			return;
		}
		try {
			await this.openWorkspace(workspace);
		} catch (error) {
			console.error('opening the workspace failed', error);
		}
	}

	selectChannel(channel: Channel): void {
		this.current = channel;
		this.lastChannelId = channel.id;
		this.chatChosen();
	}

	selectDm(dm: Conversation): void {
		this.current = dmChannel(dm);
		this.lastDmId = dm.channel_id;
		this.chatChosen();
	}

	private chatChosen(): void {
		this.focusMessageId = null;
		this.searchQuery = '';
		this.searchActiveHit = null;
		if (this.open.chatSearch) this.closeOverlay('search');
		this.closeOverlay('drawer');
	}

	showDms(): void {
		this.view = 'dms';
		const dm = dmToShow(this.dms, this.lastDmId);
		this.current = dm === null ? null : dmChannel(dm);
		if (dm !== null) this.lastDmId = dm.channel_id;
	}

	/** A quick-switcher channel result. */
	openSwitcherChannel(channel: Channel): void {
		this.view = 'ws';
		this.selectChannel(channel);
	}

	/**
	 * Opens the conversation with `username`, as the server finds or starts it; a new one has the
	 * engine reconnected. A refusal is told to the user.
	 */
	async startConversation(username: string): Promise<void> {
		try {
			const dm = await ServerApi.postDm(this.token(), username);
			if (!this.dms.some((listed) => listed.channel_id === dm.channel_id)) {
				this.dms = [...this.dms, dm];
				await this.connectEngine();
			}
			this.view = 'dms';
			this.selectDm(dm);
		} catch (error) {
			const text = errorText(error);
			window.alert(/^404: /.test(text) ? `@${username} не найден` : text);
		}
	}

	/** Reconnects the engine with the open workspace's channels and every conversation. */
	async connectEngine(): Promise<void> {
		await disconnect();
		const list = [...this.channels.map(engineRecord), ...this.dms.map((dm) => engineRecord(dmChannel(dm)))];
		let token: string | null = null;
		try {
			token = await getValidToken();
		} catch {
			token = null;
		}
		const session = this.session;
		if (session === null) return;
		const used = token ?? session.token;
		await connect(used, userIdOf(session), list);
		ServerApi.listNotifications(used).then(
			(reply) => setNotifications(reply as Notifications),
			logged('loading notifications failed')
		);
		ServerApi.getReadState(used).then(setReadBy, logged('loading read state failed'));
		registerPush(used).catch(logged('registering for push failed'));
	}

	/** Fetches the conversations again and has the engine follow the new ones. */
	async reloadDms(): Promise<void> {
		try {
			const known = new Set(this.dms.map((dm) => dm.channel_id));
			const dms = await ServerApi.listDms(this.token());
			this.dms = dms;
			const added = dms.filter((dm) => !known.has(dm.channel_id));
			if (added.length === 0) return;
			await trackChannels(added.map((dm) => engineRecord(dmChannel(dm))));
			for (const dm of added) subscribe(dm.channel_id);
		} catch (error) {
			console.error('reloading conversations failed', error);
		}
	}

	/** The newest notification changed: a message in a conversation the page does not know yet. */
	newestNotification(item: NotificationItem): void {
		if (item.kind === 'dm' && !this.dms.some((dm) => dm.channel_id === item.channel_id)) void this.reloadDms();
	}

	/** Opens any channel the user may see by its id; resolves to whether it opened. */
	async openChannelById(channelId: string, threadAllowed = true): Promise<boolean> {
		const channel = this.channels.find((listed) => listed.id === channelId);
		if (channel) {
			this.view = 'ws';
			this.selectChannel(channel);
			return true;
		}
		const findDm = () => this.dms.find((dm) => dm.channel_id === channelId);
		let dm = findDm();
		if (!dm) {
			await this.reloadDms();
			dm = findDm();
		}
		if (dm) {
			this.view = 'dms';
			this.selectDm(dm);
			return true;
		}
		return this.locateChannel(channelId, threadAllowed);
	}

	/**
	 * Asks the server where a channel lives and opens it there. A thread's parent is opened
	 * without looking for a thread again, so a server that names a thread as a parent cannot
	 * send the page round in circles.
	 */
	async locateChannel(channelId: string, threadAllowed = true): Promise<boolean> {
		try {
			const place = await ServerApi.getChannelLocation(this.token(), channelId);
			if (place.kind === 'thread') {
				const { parent_channel_id: parent, root_message_id: root } = place;
				if (!threadAllowed || !parent || !root) return false;
				if (!(await this.openChannelById(parent, false))) return false;
				this.pendingFocus = root;
				await this.openThread(root);
				return true;
			}
			const workspace = this.workspaces.find((listed) => listed.id === place.workspace_id);
			if (!workspace || !(await this.openWorkspace(workspace))) return false;
			const channel = this.channels.find((listed) => listed.id === channelId);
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
		this.focusMessageId = null;
		this.pendingFocus = request.messageId;
		const notificationId = request.notificationId;
		if (notificationId) {
			markNotificationsRead({ ids: [notificationId] });
			ServerApi.postNotificationsRead(this.token(), { ids: [notificationId] }).catch(
				logged('marking the notification read failed')
			);
		}
		let opened = false;
		try {
			opened = await this.openChannelById(request.channelId);
		} catch (error) {
			console.error('deep link: открыть канал не удалось', error);
		}
		if (!opened) {
			console.warn('deep link: не удалось открыть канал', request.channelId);
			return;
		}
		this.focusMessageId = this.pendingFocus;
	}

	// --- threads ----------------------------------------------------------------------------

	/** Opens the thread on a message of the open workspace channel; resolves to whether it opened. */
	async openThread(rootMessageId: string): Promise<boolean> {
		const chat = this.current;
		if (this.session === null || chat === null || chat.kind === 'dm' || this.view !== 'ws') return false;
		try {
			const thread = await ServerApi.postThread(this.token(), chat.workspace_id, chat.id, rootMessageId);
			await trackChannels([{ id: thread.id, workspace_id: thread.workspace_id, name: thread.name, kind: 'thread' }]);
			subscribe(thread.id);
			mergeThreads([thread]);
			this.threadDraft = '';
			if (this.open.chatSearch) await this.closeOverlaySettled('search');
			this.threadRootId = rootMessageId;
			this.threadChannelId = thread.id;
			this.pushOverlay('thread');
			return true;
		} catch (error) {
			console.error('open thread failed', error);
			return false;
		}
	}

	closeThread(): void {
		this.threadRootId = null;
		this.threadChannelId = null;
	}

	// --- search hits ------------------------------------------------------------------------

	private async loadAround(hit: HitTarget): Promise<void> {
		if (hasMessage(get(clientState), hit.message_id)) return;
		try {
			await loadOlder(hit.channel_id, hit.seq + OLDER_AROUND_HIT, OLDER_PAGE);
		} catch (error) {
			console.error('не удалось догрузить историю вокруг найденного', error);
		}
	}

	/** A chat-search hit: focused again on every jump, also to the same message. */
	async jumpToSearchHit(hit: HitTarget): Promise<void> {
		this.searchActiveHit = hit.message_id;
		await this.loadAround(hit);
		if (isNarrow()) this.closeOverlay('search');
		this.focusMessageId = null;
		await tick();
		this.focusMessageId = hit.message_id;
	}

	/** A quick-switcher server hit. */
	async openMessageHit(hit: HitTarget): Promise<void> {
		await this.openDeepLink({ channelId: hit.channel_id, messageId: hit.message_id, notificationId: null });
		await this.loadAround(hit);
	}

	/** A quick-switcher hit among the loaded messages. */
	async openLocalMessage(message: Message): Promise<void> {
		if (!message.id) return;
		await this.openDeepLink({ channelId: message.channel_id, messageId: message.id, notificationId: null });
	}

	// --- drafts ------------------------------------------------------------------------------------

	/** Every change writes all drafts back to storage; an emptied text is no draft. */
	setDraft(channelId: string, text: string): void {
		if ((this.drafts[channelId] ?? '') === text) return;
		const drafts = { ...this.drafts };
		if (text) drafts[channelId] = text;
		else delete drafts[channelId];
		this.drafts = drafts;
		localSet(DRAFTS_KEY, JSON.stringify(drafts));
	}

	// --- overlays and history -------------------------------------------------------------------

	pushOverlay(name: Overlay): void {
		try {
			this.history.push([...this.history.listed(), name]);
			this.pushes += 1;
		} catch (error) {
			console.error('overlay history entry failed', error);
		}
	}

	closeOverlay(name: Overlay): void {
		if (this.history.listed().includes(name)) this.history.back();
		else this.closeDirectly(name);
	}

	/**
	 * Closes an overlay and resolves once Back (when it took one) has been reported, so that an
	 * overlay opened next is not closed by that report.
	 */
	private async closeOverlaySettled(name: Overlay): Promise<void> {
		if (!this.history.listed().includes(name)) {
			this.closeDirectly(name);
			return;
		}
		const moved = new Promise<void>((resolve) => this.historyWaiters.push(resolve));
		this.history.back();
		await moved;
	}

	private closeDirectly(name: Overlay): void {
		if (name === 'thread') this.closeThread();
		else if (name === 'search') this.open.chatSearch = false;
		else this.open.drawer = false;
	}

	/** The current history entry lists `listed`: overlays left behind by Back close. */
	historyMoved(listed: Overlay[]): void {
		const step = historyRule(listed, this.pushes);
		this.pushes = step.pushes;
		for (const name of step.close) this.closeDirectly(name);
		for (const resolve of this.historyWaiters.splice(0)) resolve();
	}

	openDrawer(): void {
		this.open.drawer = true;
		this.pushOverlay('drawer');
	}

	toggleNotifications(): void {
		this.open.notifications = !this.open.notifications;
		if (this.open.notifications) this.closeOverlay('drawer');
	}

	toggleQuickSwitcher(): void {
		if (this.session !== null) this.open.quickSwitcher = !this.open.quickSwitcher;
	}

	/** Ctrl/Cmd+F; false when the browser's own find should run instead. */
	toggleChatSearch(): boolean {
		if (this.session === null || this.current === null) return false;
		if (this.open.chatSearch) {
			this.open.chatSearch = false;
			return true;
		}
		const open = () => {
			this.open.chatSearch = true;
			this.pushOverlay('search');
		};
		if (this.threadChannelId !== null) void this.closeOverlaySettled('thread').then(open);
		else open();
		return true;
	}

	// --- reading ----------------------------------------------------------------------------

	private visibleChat(): Chat | null {
		return this.visible ? this.current : null;
	}

	/** The open chat's unread notifications are marked read while the page is visible. */
	readNotificationsOfOpenChat(items: readonly NotificationItem[]): void {
		const chat = this.visibleChat();
		if (chat === null || this.session === null) return;
		if (!items.some((item) => item.channel_id === chat.id && !item.read_at)) return;
		markNotificationsRead({ channelId: chat.id });
		ServerApi.postNotificationsRead(this.token(), { channel_id: chat.id }).then(
			setNotificationsUnread,
			logged('marking notifications read failed')
		);
	}

	/** The open chat's messages are marked read up to its newest while the page is visible. */
	readMessagesOfOpenChat(snapshot: EngineSnapshot): void {
		const chat = this.visibleChat();
		if (chat === null || (snapshot.unread[chat.id] ?? 0) <= 0) return;
		const seq = highestSeq(snapshot.messages, chat.id);
		if (seq > 0) markRead(chat.id, seq).catch(logged('marking the channel read failed'));
	}

	// --- channel settings -------------------------------------------------------------------------

	async toggleChannelMute(channel: Channel): Promise<void> {
		if (this.session === null) return;
		const muted = !channel.muted;
		try {
			await ServerApi.setChannelMuted(this.token(), channel.id, muted);
		} catch (error) {
			console.error('changing the channel’s notifications failed', error);
			return;
		}
		this.changeChannel(channel.id, { muted });
		if (this.current?.id === channel.id) this.current = this.channels.find((listed) => listed.id === channel.id) ?? this.current;
	}

	async toggleChannelPin(channel: Channel): Promise<void> {
		if (this.session === null) return;
		const pinned = !channel.pinned;
		const pinnedAt = pinned ? new Date().toISOString() : null;
		try {
			await ServerApi.setChannelPinned(this.token(), channel.id, pinned);
		} catch (error) {
			console.error('pinning the channel failed', error);
			return;
		}
		this.changeChannel(channel.id, { pinned, pinned_at: pinnedAt });
	}

	private changeChannel(id: string, change: Partial<Channel>): void {
		this.channels = this.channels.map((channel) => (channel.id === id ? { ...channel, ...change } : channel));
	}

	// --- the account menu -------------------------------------------------------------------------

	async setPresenceMode(mode: PresenceMode): Promise<void> {
		try {
			this.me = await ServerApi.updateMe(this.token(), { presence_mode: mode });
		} catch (error) {
			console.error('changing the presence failed', error);
		}
	}

	async clearStatus(): Promise<void> {
		try {
			this.me = await ServerApi.updateMe(this.token(), { clear_status: true });
		} catch (error) {
			console.error('clearing the status failed', error);
		}
	}

	/** Opens the profile editor, the sessions panel or the about panel from the account menu. */
	openFromAccountMenu(panel: 'profileEditor' | 'sessions' | 'about'): void {
		this.open.accountMenu = false;
		this.open[panel] = true;
	}

	profileSaved(profile: Profile, avatarChanged: boolean): void {
		this.me = profile;
		if (avatarChanged) this.avatarVersion += 1;
	}

	// --- signing out ------------------------------------------------------------------------------

	signOutPage(): void {
		if (this.session !== null) void unregisterPush(this.session.token);
		void signOut();
		forgetStoredPlace();
		this.sharePayload = null;
		if (inShell()) invoke('shared_files_clear').catch(logged('clearing shared files failed'));
		disconnect().catch(logged('stopping the engine failed'));
		this.session = null;
		this.view = 'ws';
		this.workspaces = [];
		this.channels = [];
		this.dms = [];
		this.members = [];
		this.roles = [];
		this.workspace = null;
		this.current = null;
		this.me = null;
		this.failure = null;
		Object.assign(this.open, { accountMenu: false, profileEditor: false, about: false, sessions: false });
		this.signedOut();
	}
}
