// The one request to open a channel (and a message in it) that waits for the messenger page,
// whichever intake it came through.
import { get, writable } from 'svelte/store';
import { isFrame, textField } from './frameFields';

export interface DeepLinkRequest {
	channelId: string;
	messageId: string | null;
	notificationId: string | null;
}

export const pendingDeepLink = writable<DeepLinkRequest | null>(null);

/** Does nothing without a channel id; empty message or notification ids mean none. */
export function setPendingDeepLink(
	channelId: string | null | undefined,
	messageId: string | null | undefined,
	notificationId: string | null | undefined
): void {
	if (!channelId) return;
	pendingDeepLink.set({ channelId, messageId: messageId || null, notificationId: notificationId || null });
}

/** A {channel_id, message_id, notification_id} record, as the bridge, the worker and the host send it. */
export function setPendingDeepLinkFrom(target: unknown): void {
	if (!isFrame(target)) return;
	setPendingDeepLink(
		textField(target, 'channel_id'),
		textField(target, 'message_id'),
		textField(target, 'notification_id')
	);
}

export function takePendingDeepLink(): DeepLinkRequest | null {
	const request = get(pendingDeepLink);
	pendingDeepLink.set(null);
	return request;
}
