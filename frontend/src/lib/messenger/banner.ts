// The connection banner above the chat.
import { connectionState } from '../format/presence';

export type Banner = { kind: 'offline' | 'connecting' | 'reconnected'; text: string } | null;

export function bannerOf(connected: boolean, browserOnline: boolean, loadingWorkspace: boolean, reconnected: boolean): Banner {
	const state = connectionState(connected, browserOnline);
	if (state !== 'online') {
		if (loadingWorkspace) return null;
		return state === 'offline' ? { kind: 'offline', text: 'Нет сети' } : { kind: 'connecting', text: 'Подключаемся…' };
	}
	return reconnected ? { kind: 'reconnected', text: 'Снова на связи' } : null;
}
