// The Android push bridge: the device's push token, the conversation a tapped notification
// asked for, and the notifications the shell shows. Without the bridge each call does nothing.
import { pushBridge } from './bridges';

/** A channel to open, and a message in it, from a tapped push notification. */
export interface PushDeepLink {
	channelId: string;
	messageId: string | null;
	notificationId: string | null;
}

/** Asks the shell for a fresh token; false when there is no push bridge. */
export function refreshPushToken(): boolean {
	const bridge = pushBridge();
	if (!bridge) return false;
	try {
		bridge.refresh();
	} catch (error) {
		console.warn('push: refresh failed', error);
	}
	return true;
}

/** The device's push token, or null while it has none. */
export function readPushToken(): string | null {
	try {
		return pushBridge()?.token() || null;
	} catch (error) {
		console.warn('push: token read failed', error);
		return null;
	}
}

export function clearPushNotifications(): void {
	try {
		pushBridge()?.clearNotifications();
	} catch (error) {
		console.warn('push: clearing notifications failed', error);
	}
}

function optionalId(value: unknown): string | null {
	return typeof value === 'string' && value !== '' ? value : null;
}

/** The deep link the shell holds, or null; text that is no such link is logged. */
export function readPushDeepLink(): PushDeepLink | null {
	let text: string | null | undefined;
	try {
		text = pushBridge()?.pendingDeepLink();
	} catch (error) {
		console.warn('push: deep link read failed', error);
		return null;
	}
	if (!text) return null;
	try {
		const data: unknown = JSON.parse(text);
		const fields = typeof data === 'object' && data !== null ? (data as Record<string, unknown>) : {};
		const channelId = optionalId(fields.channel_id);
		if (channelId === null) throw new Error('no channel_id');
		return { channelId, messageId: optionalId(fields.message_id), notificationId: optionalId(fields.notification_id) };
	} catch (error) {
		console.warn('deep link: the notification data could not be read', error);
		return null;
	}
}
