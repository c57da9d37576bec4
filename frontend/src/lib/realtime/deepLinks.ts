// Requests to open a channel (and a message in it) from outside the page: its address, the
// Android push bridge, the service worker and, in the desktop program, a notification click.
// The messenger page takes them from `pendingDeepLink`.
import { goto } from '$app/navigation';
import { get, writable } from 'svelte/store';
import { pushBridge } from '../android/bridges';
import { onDeepLinkRequest } from '../android/hooks';
import { isFrame, textField } from './frameFields';
import { watchVisibility } from './visibility';

export interface DeepLinkRequest {
	channelId: string;
	messageId: string | null;
	notificationId: string | null;
}

export const pendingDeepLink = writable<DeepLinkRequest | null>(null);

const ADDRESS_KEYS = ['channel', 'message', 'notification'] as const;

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

export function readBridgeDeepLink(): void {
	const bridge = pushBridge();
	if (!bridge) return;
	let text: string | null | undefined;
	let target: unknown;
	try {
		text = bridge.pendingDeepLink();
		if (!text) return;
		target = JSON.parse(text);
	} catch (error) {
		console.warn('deep link: не удалось разобрать данные уведомления', error);
		return;
	}
	setPendingDeepLinkFrom(target);
}

function takeAddressDeepLink(): void {
	const url = new URL(window.location.href);
	const params = url.searchParams;
	if (!params.has('channel')) return;
	setPendingDeepLink(params.get('channel'), params.get('message'), params.get('notification'));
	for (const key of ADDRESS_KEYS) params.delete(key);
	const query = params.toString();
	const address = url.pathname + (query ? `?${query}` : '');
	Promise.resolve()
		.then(() => goto(address, { replaceState: true, keepFocus: true, noScroll: true }))
		.catch((error) => console.error('deep link: не удалось очистить адрес', error));
}

/** Starts every intake; run once by the page. The returned function stops the listening ones. */
export function installDeepLinks(): () => void {
	takeAddressDeepLink();
	readBridgeDeepLink();
	const stopHook = onDeepLinkRequest(readBridgeDeepLink);
	const worker = typeof navigator === 'undefined' ? undefined : navigator.serviceWorker;
	const onWorkerMessage = (event: MessageEvent) => {
		if (isFrame(event.data) && event.data.type === 'quelt:open') setPendingDeepLinkFrom(event.data);
	};
	worker?.addEventListener('message', onWorkerMessage);
	const stopVisibility = watchVisibility((visible) => {
		if (visible) readBridgeDeepLink();
	});
	return () => {
		worker?.removeEventListener('message', onWorkerMessage);
		stopVisibility();
		stopHook();
	};
}
