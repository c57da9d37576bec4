// The desktop shell's updater and process plugins, the one place that speaks their commands.
import { invoke, listen } from '../shell/bridge';
import type { DownloadEvent } from './offer';

/** A release the updater found: its version and the operation that installs it. */
export interface PluginUpdate {
	version: string;
	/** Downloads, checks the signature and starts the installer; rejects on any failure. */
	downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
}

// The plugin emits the download's progress under the event name it is given.
const PROGRESS_EVENT = 'updater://download-progress';

export async function checkPluginUpdate(): Promise<PluginUpdate | null> {
	const found = await invoke<{ version: string } | null>('plugin:updater|check');
	if (found === null) return null;
	return {
		version: found.version,
		async downloadAndInstall(onEvent) {
			const stop = listen<DownloadEvent>(PROGRESS_EVENT, onEvent);
			try {
				await invoke('plugin:updater|download_and_install', { onEvent: PROGRESS_EVENT });
			} finally {
				stop();
			}
		}
	};
}

export async function relaunch(): Promise<void> {
	await invoke('plugin:process|restart');
}
