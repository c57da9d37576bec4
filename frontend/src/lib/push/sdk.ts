// The one seam to the push service's web SDK: its two modules are loaded on first use only.
import type { PushConfig } from './config';

export interface PushSdk {
	isSupported(): Promise<boolean>;
	/** A web push token tied to the SDK's service worker, or an empty text. */
	getToken(config: PushConfig): Promise<string>;
}

// A build given no push configuration has web push off: it never loads the SDK, so the SDK's
// modules are left out of its bundle.
const CONFIGURED = import.meta.env.VITE_QUELT_PUSH_PROD !== undefined || import.meta.env.VITE_QUELT_PUSH_STAGING !== undefined;

export async function loadPushSdk(): Promise<PushSdk> {
	if (!CONFIGURED) return { isSupported: async () => false, getToken: async () => '' };
	const [app, messaging] = await Promise.all([import('firebase/app'), import('firebase/messaging')]);
	return {
		isSupported: () => messaging.isSupported(),
		async getToken(config) {
			const { vapidKey, ...options } = config;
			const instance = messaging.getMessaging(app.initializeApp(options));
			return messaging.getToken(instance, { vapidKey });
		}
	};
}
