// The page's start: the shell's configuration first (it decides where server calls go), then
// the stored session.
import { restoreSession, type StoredSession } from '../session/authSession';
import { loadShellConfig } from '../shell/shellConfig';

export async function boot(): Promise<StoredSession | null> {
	try {
		await loadShellConfig();
		return restoreSession();
	} catch (error) {
		console.error('boot failed', error);
		return null;
	}
}
