// The server's reply records, as far as the front end reads them.
export type { AuthResponse } from '../session/authSession';

export type PresenceMode = 'online' | 'dnd' | 'away';

export interface SignedInUser {
	id: string;
	username: string;
	first_name: string;
	last_name: string;
}

export interface Profile extends SignedInUser {
	has_avatar: boolean;
	presence_mode: PresenceMode;
	status_emoji: string | null;
	status_text: string | null;
}

export interface Person extends SignedInUser {
	has_avatar: boolean;
	common_workspaces: string[];
}

export interface Member {
	user_id: string;
	username: string;
	first_name: string;
	last_name: string;
	has_avatar: boolean;
	presence_mode: PresenceMode;
	status_emoji: string | null;
	status_text: string | null;
}

export interface Role {
	name: string;
	mentionable_by: string;
}

export interface Workspace {
	id: string;
	name: string;
	color?: string | null;
	has_logo: boolean;
}

export type ChannelKind = 'standard' | 'private' | 'broadcast';

export interface Channel {
	id: string;
	workspace_id: string;
	name: string;
	kind: ChannelKind;
	can_post?: boolean | null;
	muted?: boolean | null;
	pinned?: boolean | null;
	pinned_at?: string | null;
	pinned_message_id?: string | null;
	created_at?: string | null;
}

export interface Conversation {
	channel_id: string;
	created_at: string;
	other: {
		user_id: string;
		username: string;
		first_name: string;
		last_name: string;
		has_avatar: boolean;
		presence_mode: PresenceMode;
		last_seen_at: string | null;
	};
	common_workspaces: string[];
}

export interface Thread {
	id: string;
	workspace_id: string;
	name: string;
	parent_channel_id: string;
	root_message_id: string;
	reply_count: number;
	last_reply_at: string | null;
}

export interface ChannelLocation {
	kind: string;
	workspace_id: string;
	parent_channel_id: string | null;
	root_message_id: string | null;
}

export interface Reaction {
	message_id: string;
	user_id: string;
	emoji: string;
}

export interface ReadState {
	channel_id: string;
	last_read_seq: number;
}

export interface NotificationRecord {
	id: string;
	kind: string;
	channel_id: string;
	message_id: string;
	author_username: string;
	body: string;
	created_at: string;
	read_at: string | null;
}

export interface MessageHit {
	message_id: string;
	channel_id: string;
	seq: number;
	body: string;
	author_id: string;
	author_username: string;
	author_first_name: string;
	author_last_name: string;
	created_at: string;
	/** Where the message is, as the server names it. */
	label?: string;
}

export interface Sticker {
	id: string;
	emoji?: string | null;
}

export interface StickerPack {
	id: string;
	title: string;
	stickers: Sticker[];
}

export interface Favorite {
	sticker: Sticker | null;
}

export interface AccountSession {
	id: string;
	current: boolean;
	client_kind: string;
	platform: string | null;
	device_label: string | null;
	device_name: string | null;
	os_name: string | null;
	os_version: string | null;
	app_version: string | null;
	app_commit: string | null;
	user_agent: string | null;
	ip: string | null;
	created_at: string;
	last_used_at: string;
	expires_at: string;
	details?: Record<string, string | number | boolean | null> | null;
}

export interface SessionList {
	sessions: AccountSession[];
	inactive_ttl_days: number;
}

/** What an upload start gives: the file is already held, or the upload to continue. */
export type UploadStart = { attachment_id: string; status: string } | { upload_id: string; received: number[] };

export interface UploadDone {
	attachment_id: string;
	status: string;
}

export interface AttachmentLink {
	url: string;
	expires_at: string;
}
