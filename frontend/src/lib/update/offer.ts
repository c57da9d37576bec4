// What an update check finds, and how a download's progress is counted.

export type UpdateOffer =
	| { kind: 'none' }
	| { kind: 'reload'; version: string }
	| { kind: 'plugin'; version: string }
	| { kind: 'manual'; version: string; url: string; sha256: string; size: number };

export interface DownloadProgress {
	downloaded: number;
	/** Expected bytes, or null while unknown. */
	total: number | null;
}

/** A download event, of the host's and of the updater plugin's alike. */
export type DownloadEvent =
	| { event: 'Started'; data?: { contentLength?: number | null } }
	| { event: 'Progress'; data: { chunkLength: number } }
	| { event: 'Finished' };

export const NO_UPDATE: UpdateOffer = { kind: 'none' };

export function initialProgress(): DownloadProgress {
	return { downloaded: 0, total: null };
}

/** Whether the server's front end differs from the running one; development builds never update. */
export function versionDiffers(running: string, fetched: string): boolean {
	if (fetched === '' || running.endsWith('-dev')) return false;
	return running !== fetched;
}

export function reduceDownloadProgress(progress: DownloadProgress, event: DownloadEvent): DownloadProgress {
	switch (event.event) {
		case 'Started':
			return { downloaded: 0, total: event.data?.contentLength ?? null };
		case 'Progress':
			return { ...progress, downloaded: progress.downloaded + event.data.chunkLength };
		case 'Finished':
			return { ...progress, total: progress.total ?? progress.downloaded };
		default:
			return progress;
	}
}

/** From 0 to 1, or null while the total is unknown. */
export function downloadFraction(progress: DownloadProgress): number | null {
	if (!progress.total) return null;
	return Math.min(1, progress.downloaded / progress.total);
}

/** "Загрузка… 42%", or "Загрузка…" while the total is unknown. */
export function percentLabel(fraction: number | null): string {
	return fraction === null ? 'Загрузка…' : `Загрузка… ${Math.round(fraction * 100)}%`;
}
