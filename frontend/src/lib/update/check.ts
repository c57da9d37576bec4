// One update check for every run mode: the server's front end in a browser, the updater plugin
// in the desktop program, the host's package check in the Android shell.
import { get } from 'svelte/store';
import { inShell, invoke } from '../shell/bridge';
import { updaterConfig } from '../shell/shellConfig';
import { APP_VERSION } from '../version';
import { NO_UPDATE, versionDiffers, type UpdateOffer } from './offer';
import { rememberPluginUpdate } from './pending';
import { checkPluginUpdate } from './updaterPlugin';

interface UpdateInfo {
	version: string;
	url: string;
	sha256: string;
	size: number;
}

async function checkServerVersion(): Promise<UpdateOffer> {
	const reply = await fetch(new URL('/version.json', location.origin), { cache: 'no-store' });
	if (!reply.ok) throw new Error(`version.json: HTTP ${reply.status}`);
	const body = (await reply.json()) as { version?: unknown } | null;
	const version = typeof body?.version === 'string' ? body.version : '';
	return versionDiffers(APP_VERSION, version) ? { kind: 'reload', version } : NO_UPDATE;
}

/** Rejects when the check itself fails. */
export async function checkForUpdate(): Promise<UpdateOffer> {
	if (!inShell()) return checkServerVersion();
	const { updater } = get(updaterConfig);
	if (updater === 'plugin') {
		const update = await checkPluginUpdate();
		if (update === null) return NO_UPDATE;
		rememberPluginUpdate(update);
		return { kind: 'plugin', version: update.version };
	}
	if (updater === 'manual') {
		const info = await invoke<UpdateInfo | null>('check_update');
		if (info === null) return NO_UPDATE;
		return { kind: 'manual', version: info.version, url: info.url, sha256: info.sha256, size: info.size };
	}
	return NO_UPDATE;
}

/** A failed check is logged and counts as no update. */
export async function checkForUpdateQuietly(): Promise<UpdateOffer> {
	try {
		return await checkForUpdate();
	} catch (error) {
		console.warn('[update] check failed:', error);
		return NO_UPDATE;
	}
}
