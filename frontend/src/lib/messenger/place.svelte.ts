// Where the signed-in user is: the session, the view, the lists the server gave, and the open
// chat. Every other part of the page reads them here and changes them through these methods.
import type { Channel, Conversation, Member, Profile, Role, SignedInUser, Workspace } from '../api/records';
import { SessionExpired, type StoredSession } from '../session/authSession';
import { authorMap, dmChannel, type Chat } from './chats';
import type { View } from './storedPlace';

export class Place {
	#session = $state<StoredSession | null>(null);
	#view = $state<View>('ws');
	#workspaces = $state<Workspace[]>([]);
	#workspace = $state<Workspace | null>(null);
	#loadingWorkspace = $state(false);
	#channels = $state<Channel[]>([]);
	#current = $state<Chat | null>(null);
	#lastChannelId = $state<string | null>(null);
	#lastDmId = $state<string | null>(null);
	#dms = $state<Conversation[]>([]);
	#members = $state<Member[]>([]);
	#roles = $state<Role[]>([]);
	#me = $state<Profile | null>(null);
	#avatarVersion = $state(0);
	readonly #authors = $derived(authorMap(this.#members, this.#dms, this.#me, this.#avatarVersion));
	readonly #user = $derived.by(() => {
		const signedIn = (this.#session?.user ?? {}) as Partial<SignedInUser>;
		const me = this.#me;
		return {
			id: me?.id ?? signedIn.id ?? '',
			username: me?.username ?? signedIn.username ?? '',
			first_name: me?.first_name ?? signedIn.first_name ?? '',
			last_name: me?.last_name ?? signedIn.last_name ?? ''
		};
	});

	get session(): StoredSession | null {
		return this.#session;
	}
	get view(): View {
		return this.#view;
	}
	get workspaces(): Workspace[] {
		return this.#workspaces;
	}
	get workspace(): Workspace | null {
		return this.#workspace;
	}
	get loadingWorkspace(): boolean {
		return this.#loadingWorkspace;
	}
	get channels(): Channel[] {
		return this.#channels;
	}
	/** The open chat. */
	get current(): Chat | null {
		return this.#current;
	}
	get lastChannelId(): string | null {
		return this.#lastChannelId;
	}
	get lastDmId(): string | null {
		return this.#lastDmId;
	}
	get dms(): Conversation[] {
		return this.#dms;
	}
	get members(): Member[] {
		return this.#members;
	}
	get roles(): Role[] {
		return this.#roles;
	}
	get me(): Profile | null {
		return this.#me;
	}
	/** Raised on every new profile picture, so that cached pictures are fetched again. */
	get avatarVersion(): number {
		return this.#avatarVersion;
	}
	/** The signed-in user's names: the profile's once loaded, the session's before. */
	get user() {
		return this.#user;
	}
	/** User id → how the messages show their author. */
	get authors() {
		return this.#authors;
	}

	/** The signed-in session's token; a page signed out has none. */
	token(): string {
		if (this.#session === null) throw new SessionExpired();
		return this.#session.token;
	}

	signedIn(session: StoredSession): void {
		this.#session = session;
	}

	tokenRenewed(token: string): void {
		if (this.#session) this.#session = { ...this.#session, token };
	}

	setView(view: View): void {
		this.#view = view;
	}

	setWorkspaces(workspaces: Workspace[]): void {
		this.#workspaces = workspaces;
	}

	addWorkspace(workspace: Workspace): void {
		this.#workspaces = [...this.#workspaces, workspace];
	}

	/** The workspace being opened; its channels come later. */
	enterWorkspace(workspace: Workspace): void {
		this.#view = 'ws';
		this.#workspace = workspace;
	}

	setLoadingWorkspace(loading: boolean): void {
		this.#loadingWorkspace = loading;
	}

	/** The open workspace's channels, with the first one open. */
	setChannels(channels: Channel[]): void {
		this.#channels = channels;
		this.#current = channels[0] ?? null;
		this.#lastChannelId = channels[0]?.id ?? null;
	}

	addChannel(channel: Channel): void {
		this.#channels = [...this.#channels, channel];
	}

	/** Changes the listed channel `id`; the open chat keeps the record it had. */
	changeChannel(id: string, change: Partial<Channel>): void {
		this.#channels = this.#channels.map((channel) => (channel.id === id ? { ...channel, ...change } : channel));
	}

	/** Opens `chat` without choosing it: the last ids stay. */
	setCurrent(chat: Chat | null): void {
		this.#current = chat;
	}

	openChannel(channel: Channel): void {
		this.#current = channel;
		this.#lastChannelId = channel.id;
	}

	openDm(dm: Conversation): void {
		this.#current = dmChannel(dm);
		this.#lastDmId = dm.channel_id;
	}

	rememberDm(channelId: string): void {
		this.#lastDmId = channelId;
	}

	setDms(dms: Conversation[]): void {
		this.#dms = dms;
	}

	addDm(dm: Conversation): void {
		this.#dms = [...this.#dms, dm];
	}

	setMembers(members: Member[]): void {
		this.#members = members;
	}

	setRoles(roles: Role[]): void {
		this.#roles = roles;
	}

	setMe(me: Profile | null): void {
		this.#me = me;
	}

	profileSaved(profile: Profile, avatarChanged: boolean): void {
		this.#me = profile;
		if (avatarChanged) this.#avatarVersion += 1;
	}

	/** Signed out: nothing of the user stays (the last ids are the stored place's, forgotten apart). */
	clear(): void {
		this.#session = null;
		this.#view = 'ws';
		this.#workspaces = [];
		this.#channels = [];
		this.#dms = [];
		this.#members = [];
		this.#roles = [];
		this.#workspace = null;
		this.#current = null;
		this.#me = null;
	}
}
