// The connection banner above the chat.
import { connectionState } from '../format/presence';

export type Banner = { kind: 'offline' | 'connecting' | 'failed' | 'reconnected'; text: string } | null;

/**
 * `failure` is what stopped the last start of the messenger (a damaged local store, a server
 * error): while the engine is not connected it says so instead of a connecting that never ends.
 * `setAside` tells of a damaged store the last start set aside; it stays for the session.
 */
export function bannerOf(
	connected: boolean,
	browserOnline: boolean,
	loadingWorkspace: boolean,
	reconnected: boolean,
	failure: string | null = null,
	setAside: string | null = null
): Banner {
	const state = connectionState(connected, browserOnline);
	if (state !== 'online') {
		if (loadingWorkspace) return null;
		if (state === 'offline') return { kind: 'offline', text: 'Нет сети' };
		if (failure !== null) return startFailed(failure);
		if (setAside !== null) return { kind: 'failed', text: setAside };
		return { kind: 'connecting', text: 'Подключаемся…' };
	}
	if (setAside !== null) return { kind: 'failed', text: setAside };
	return reconnected ? { kind: 'reconnected', text: 'Снова на связи' } : null;
}

/** The banner of a start that `failure` stopped. */
export function startFailed(failure: string): Banner {
	return { kind: 'failed', text: `Не удалось открыть мессенджер: ${failure}` };
}
