// Registering this device for push with the server, and withdrawing it at sign-out. In the
// Android shell the token comes from the push bridge; elsewhere from the push service's web SDK.
import { readPushToken, refreshPushToken } from '../android/push';
import { ServerApi } from '../api/serverApi';
import { localGet, localRemove, localSet } from '../storage/localStore';
import { chosenPushConfig } from './config';
import { loadPushSdk } from './sdk';

const TOKEN_KEY = 'quelt.push.token';
// A token whose withdrawal failed at sign-out; the next registration withdraws it first.
const WITHDRAW_KEY = 'quelt.push.withdraw';
const ANDROID_DEADLINE_MS = 10_000;
const ANDROID_PAUSE_MS = 500;

export { clearPushNotifications } from '../android/push';

export function storedPushToken(): string | null {
	return localGet(TOKEN_KEY);
}

export async function rememberPushDevice(token: string, pushToken: string, platform: 'fcm' | 'web'): Promise<void> {
	await ServerApi.registerPushDevice(token, pushToken, platform);
	localSet(TOKEN_KEY, pushToken);
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function retryWithdrawal(token: string): Promise<void> {
	const left = localGet(WITHDRAW_KEY);
	if (left === null) return;
	try {
		await ServerApi.unregisterPushDevice(token, left);
		localRemove(WITHDRAW_KEY);
		if (storedPushToken() === left) localRemove(TOKEN_KEY);
	} catch (error) {
		console.error('unregistering the push token failed', error);
	}
}

/** Rejects only when the server refuses the Android registration. */
export async function registerPush(token: string): Promise<void> {
	await retryWithdrawal(token);
	if (!refreshPushToken()) return registerWebPush(token);
	const deadline = Date.now() + ANDROID_DEADLINE_MS;
	for (;;) {
		const pushToken = readPushToken();
		if (pushToken !== null) return rememberPushDevice(token, pushToken, 'fcm');
		if (Date.now() >= deadline) break;
		await pause(ANDROID_PAUSE_MS);
	}
	console.warn('push: the device gave no FCM token');
}

async function permitted(): Promise<boolean> {
	if (Notification.permission === 'granted') return true;
	if (Notification.permission === 'denied') return false;
	return (await Notification.requestPermission()) === 'granted';
}

/** The browser path of `registerPush`; never rejects. */
export async function registerWebPush(token: string): Promise<void> {
	const config = chosenPushConfig();
	if (config.vapidKey === '') {
		console.info('push: no VAPID key is set, web push is off');
		return;
	}
	if (typeof Notification === 'undefined' || typeof navigator === 'undefined' || !('serviceWorker' in navigator)) return;
	try {
		if (!(await permitted())) return;
		const sdk = await loadPushSdk();
		if (!(await sdk.isSupported())) return;
		const pushToken = await sdk.getToken(config);
		if (!pushToken) return;
		await rememberPushDevice(token, pushToken, 'web');
	} catch (error) {
		console.warn('push: subscribing to web push failed', error);
	}
}

/**
 * Withdraws the stored push token; never rejects. The token is forgotten only once the server
 * has let it go, so that a failed withdrawal is tried again at the next registration.
 */
export async function unregisterPush(token: string): Promise<void> {
	const pushToken = storedPushToken();
	if (pushToken === null) return;
	try {
		await ServerApi.unregisterPushDevice(token, pushToken);
		localRemove(TOKEN_KEY);
	} catch (error) {
		console.error('unregistering the push token failed', error);
		localSet(WITHDRAW_KEY, pushToken);
	}
}
