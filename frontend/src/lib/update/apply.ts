// Carrying out an update offer, and handing a downloaded package to the Android installer.
// The bar and the about panel share one download: a second start while one runs joins it,
// since the host refuses two package downloads at once.
import { installPackage, type InstallOutcome } from '../android/installer';
import { invoke, listen } from '../shell/bridge';
import { initialProgress, reduceDownloadProgress, type DownloadEvent, type DownloadProgress, type UpdateOffer } from './offer';
import { downloadedPackage, pendingPluginUpdate, rememberDownloadedPackage } from './pending';
import { relaunch } from './updaterPlugin';

type ProgressListener = (progress: DownloadProgress) => void;

const DOWNLOAD_EVENT = 'android://update-download';

let inFlight: { done: Promise<void>; listeners: Set<ProgressListener> } | null = null;

/** Runs `download` with one progress fold; each new progress goes to every joined listener. */
function shared(download: (onEvent: (event: DownloadEvent) => void) => Promise<void>, onProgress?: ProgressListener) {
	if (inFlight !== null) {
		if (onProgress) inFlight.listeners.add(onProgress);
		return inFlight.done;
	}
	const listeners = new Set<ProgressListener>(onProgress ? [onProgress] : []);
	let progress = initialProgress();
	const done = download((event) => {
		progress = reduceDownloadProgress(progress, event);
		for (const listener of listeners) listener(progress);
	}).finally(() => {
		inFlight = null;
	});
	inFlight = { done, listeners };
	return done;
}

async function downloadManual(offer: Extract<UpdateOffer, { kind: 'manual' }>, onEvent: (event: DownloadEvent) => void) {
	const stop = listen<DownloadEvent>(DOWNLOAD_EVENT, onEvent);
	try {
		// The host reads no more of the package than its manifest's size.
		const path = await invoke<string>('download_update', { url: offer.url, sha256: offer.sha256, size: offer.size });
		rememberDownloadedPackage(path);
	} finally {
		stop();
	}
}

export async function applyUpdate(offer: UpdateOffer, onProgress?: ProgressListener): Promise<void> {
	if (offer.kind === 'reload') {
		location.reload();
	} else if (offer.kind === 'plugin') {
		const update = pendingPluginUpdate();
		if (update === null) return;
		// A start that joins the download joins the restart too.
		await shared(async (onEvent) => {
			await update.downloadAndInstall(onEvent);
			await relaunch();
		}, onProgress);
	} else if (offer.kind === 'manual') {
		await shared((onEvent) => downloadManual(offer, onEvent), onProgress);
	}
}

export function installDownloadedUpdate(): InstallOutcome {
	const outcome = installPackage(downloadedPackage());
	if (outcome === 'installing') rememberDownloadedPackage(null);
	return outcome;
}
