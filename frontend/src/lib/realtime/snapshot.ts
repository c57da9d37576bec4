// The engine's published state as the screens read it: the host's "engine://state" payload in
// a shell, the WebAssembly engine's `state` text in a browser.
import { writable } from 'svelte/store';

export type MessageStatus = 'sending' | 'sent' | 'failed';

export interface EngineChannel {
	id: string;
	workspace_id: string;
	name: string;
	kind: string;
}

export interface ReplyPreview {
	message_id: string;
	author_id: string | null;
	excerpt: string;
	deleted: boolean;
}

export interface ForwardOrigin {
	message_id: string | null;
	author_id: string;
	author_name: string;
	created_at: string | null;
}

export interface Attachment {
	id: string;
	kind: string;
	status: string;
	filename: string;
	mime: string;
	size: number;
	width: number | null;
	height: number | null;
	duration_ms: number | null;
	waveform: number[] | null;
	thumb: string | null;
	failed_reason: string | null;
}

export interface Message {
	id: string | null;
	channel_id: string;
	author_id: string;
	client_msg_id: string;
	seq: number;
	body: string;
	status: MessageStatus;
	created_at: string | null;
	edited_at: string | null;
	deleted_at: string | null;
	reply_to: ReplyPreview | null;
	forwarded_from: ForwardOrigin | null;
	attachments: Attachment[];
	sticker_id: string | null;
}

export interface EngineSnapshot {
	channels: EngineChannel[];
	messages: Message[];
	online_users: string[];
	unread: Record<string, number>;
	mentions: Record<string, number>;
}

export function emptySnapshot(): EngineSnapshot {
	return { channels: [], messages: [], online_users: [], unread: {}, mentions: {} };
}

export const clientState = writable<EngineSnapshot>(emptySnapshot());
