// Where the signed-in session survives a restart: the Android shell's secure store when it
// has one, else the page's local storage. Storage failures are logged and never stop the
// user from working; the session then just is not remembered.
import { secureStoreBridge } from '../android/bridges';
import { localGet, localRemove, localSet } from '../storage/localStore';

export const SESSION_KEY = 'quelt.auth';

export function readStoredSession(): string | null {
	const secure = secureStoreBridge();
	if (!secure) return localGet(SESSION_KEY);
	try {
		return secure.get(SESSION_KEY) ?? null;
	} catch (error) {
		console.warn('secure store read failed', error);
		return null;
	}
}

export function writeStoredSession(text: string): void {
	const secure = secureStoreBridge();
	if (!secure) return localSet(SESSION_KEY, text);
	try {
		secure.set(SESSION_KEY, text);
	} catch (error) {
		console.warn('secure store write failed', error);
	}
}

export function clearStoredSession(): void {
	// A session stored before the secure store existed must not outlive a sign-out.
	localRemove(SESSION_KEY);
	const secure = secureStoreBridge();
	if (!secure) return;
	try {
		secure.remove(SESSION_KEY);
	} catch (error) {
		console.warn('secure store clear failed', error);
	}
}
