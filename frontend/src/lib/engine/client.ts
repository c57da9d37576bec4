// The page-wide engine client, made on first use for the run mode and never replaced, and one
// function per operation for the screens.
import { inShell } from '../shell/bridge';
import type { ChannelRecord, Draft, EngineClient } from './engineClient';
import { HostEngineClient } from './hostEngineClient';
import { WasmEngineClient } from './wasmEngineClient';

export const DEFAULT_LOAD_OLDER_LIMIT = 50;

let client: EngineClient | null = null;

export function getEngineClient(): EngineClient {
	client ??= inShell() ? new HostEngineClient() : new WasmEngineClient();
	return client;
}

export function connect(token: string, userId: string, channels: ChannelRecord[]): Promise<void> {
	return getEngineClient().connect(token, userId, channels);
}

export function caughtUp(): Promise<void> {
	return getEngineClient().caughtUp();
}

/** A plain string is sent as a message with that body. */
export function sendMessage(channelId: string, draft: Draft | string): Promise<void> {
	return getEngineClient().sendMessage(channelId, typeof draft === 'string' ? { body: draft } : draft);
}

export function sendTyping(channelId: string): void {
	getEngineClient().sendTyping(channelId);
}

export function editMessage(messageId: string, body: string): void {
	getEngineClient().editMessage(messageId, body);
}

export function deleteMessage(messageId: string): void {
	getEngineClient().deleteMessage(messageId);
}

export function retryPending(): Promise<void> {
	return getEngineClient().retryPending();
}

export function loadOlder(channelId: string, beforeSeq: number, limit = DEFAULT_LOAD_OLDER_LIMIT): Promise<number> {
	return getEngineClient().loadOlder(channelId, beforeSeq, limit);
}

export function markRead(channelId: string, seq: number): Promise<void> {
	return getEngineClient().markRead(channelId, seq);
}

export function trackChannels(channels: ChannelRecord[]): Promise<void> {
	return getEngineClient().trackChannels(channels);
}

export function subscribe(channelId: string): void {
	getEngineClient().subscribe(channelId);
}

/** Never creates a client: a token before the first connect has no engine to go to. */
export function setToken(token: string): void {
	client?.setToken(token);
}

/** Never creates a client. */
export function disconnect(): Promise<void> {
	return client?.disconnect() ?? Promise.resolve();
}
