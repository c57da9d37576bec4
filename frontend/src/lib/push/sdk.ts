// The one seam to the push service's web SDK: its two modules are loaded on first use only.
import type { PushConfig } from './config';

export interface PushSdk {
	isSupported(): Promise<boolean>;
	/** A web push token tied to the SDK's service worker, or an empty text. */
	getToken(config: PushConfig): Promise<string>;
}

export async function loadPushSdk(): Promise<PushSdk> {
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
