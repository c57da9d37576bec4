// The one face of the sync engine towards the screens, the same in both run modes: the host's
// engine behind IPC commands in a shell, the WebAssembly engine with its own socket in a browser.
import type { EngineChannel, ForwardOrigin, ReplyPreview } from '../realtime/snapshot';

/** A channel as the page has it; the engine reads `id`, `workspace_id`, `name` and `kind`. */
export type ChannelRecord = EngineChannel;

/** An outgoing message: text with an optional reply and attachments, a sticker, or a forward. */
export interface Draft {
	body: string;
	reply_to?: ReplyPreview | null;
	forwarded_from?: ForwardOrigin | null;
	attachment_ids?: string[];
	sticker_id?: string | null;
}

export interface EngineClient {
	/** Starts the engine for the user; always disconnects first. Rejects when the engine cannot start. */
	connect(token: string, userId: string, channels: ChannelRecord[]): Promise<void>;
	/** Resolves once the engine has caught up with the server since the last connect: its unread and mention counts are the server's. */
	caughtUp(): Promise<void>;
	setToken(token: string): void;
	sendMessage(channelId: string, draft: Draft): Promise<void>;
	sendTyping(channelId: string): void;
	editMessage(messageId: string, body: string): void;
	deleteMessage(messageId: string): void;
	/** Sends every unsent message again, failed ones included. */
	retryPending(): Promise<void>;
	/** Resolves to the number of messages the server returned. */
	loadOlder(channelId: string, beforeSeq: number, limit: number): Promise<number>;
	markRead(channelId: string, seq: number): Promise<void>;
	trackChannels(channels: ChannelRecord[]): Promise<void>;
	subscribe(channelId: string): void;
	/** Stops the engine and resets the engine stores at once; resolves when the engine has stopped. */
	disconnect(): Promise<void>;
}
