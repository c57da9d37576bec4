// The connection banner above the chat.
import { connectionState } from '../format/presence';

export type Banner = { kind: 'offline' | 'connecting' | 'failed' | 'reconnected'; text: string } | null;

/**
 * `failure` is what stopped the last start of the messenger (a damaged local store, a server
 * error): while the engine is not connected it says so instead of a connecting that never ends.
 */
export function bannerOf(
	connected: boolean,
	browserOnline: boolean,
	loadingWorkspace: boolean,
	reconnected: boolean,
	failure: string | null = null
): Banner {
	const state = connectionState(connected, browserOnline);
	if (state !== 'online') {
		if (loadingWorkspace) return null;
		if (state === 'offline') return { kind: 'offline', text: 'Нет сети' };
		if (failure !== null) return { kind: 'failed', text: `Не удалось открыть мессенджер: ${failure}` };
		return { kind: 'connecting', text: 'Подключаемся…' };
	}
	return reconnected ? { kind: 'reconnected', text: 'Снова на связи' } : null;
}
