// The deep-link intake of the page's address, the Android push bridge and the service worker.
// (The desktop program's notification clicks come as the host's "engine://deep_link" event.)
import { goto } from '$app/navigation';
import { pushBridge } from '../android/bridges';
import { onDeepLinkRequest } from '../android/hooks';
import { isFrame } from './frameFields';
import { setPendingDeepLink, setPendingDeepLinkFrom } from './pendingDeepLink';
import { watchVisibility } from './visibility';

const ADDRESS_KEYS = ['channel', 'message', 'notification'] as const;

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
		console.warn('deep link: the notification data could not be read', error);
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
		.catch((error) => console.error('deep link: clearing the address failed', error));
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
