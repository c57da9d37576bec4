// The engine client inside a web-view shell: the engine runs in the host, reached through its
// IPC commands; its state and the server's realtime frames arrive as "engine://" events.
import { connected, ReconnectedTimer } from '../realtime/connection';
import { setPendingDeepLinkFrom } from '../realtime/pendingDeepLink';
import { isFrame } from '../realtime/frameFields';
import { applyPageFrame, PAGE_FRAME_TYPES } from '../realtime/pageFrames';
import { resetEngineStores } from '../realtime/resetEngineStores';
import { LatestState } from '../realtime/latestState';
import { type EngineSnapshot } from '../realtime/snapshot';
import { publishSnapshot } from '../realtime/snapshotIntake';
import { pageVisible, watchVisibility } from '../realtime/visibility';
import { invoke, listen } from '../shell/bridge';
import type { AppConfig } from '../shell/shellConfig';
import type { ChannelRecord, Draft, EngineClient } from './engineClient';

/** Commands whose answer nobody waits for: their results and failures are dropped. */
function fire(cmd: string, args: Record<string, unknown>): void {
	invoke(cmd, args).catch(() => {});
}

/** How long the start waits for its first catch-up before it shows the lists. */
export const FIRST_CATCH_UP_CAP_MS = 2000;

export class HostEngineClient implements EngineClient {
	private unlisten: (() => void)[] = [];
	private readonly reconnectedTimer = new ReconnectedTimer();
	private readonly states = new LatestState(publishSnapshot);
	private userId = '';
	private stopWatchingChanges: (() => void) | null = null;
	// Raised by every disconnect: a connect that finds it changed after an await has been
	// overtaken by a later connect or disconnect and stops where it is.
	private generation = 0;

	async connect(token: string, userId: string, channels: ChannelRecord[]): Promise<void> {
		const stopped = this.disconnect();
		const generation = this.generation;
		this.userId = userId;
		this.listenAll();
		const config = await invoke<AppConfig>('app_config');
		// The host serves requests in arrival order, so the old engine is gone before the new one starts.
		await stopped;
		if (generation !== this.generation) return;
		await invoke('engine_connect', {
			token,
			userId,
			serverUrl: config.server_url,
			channelsJson: JSON.stringify(channels)
		});
		if (generation !== this.generation) return;
		fire('ws_activity', { watching: pageVisible() });
		this.stopWatchingChanges = watchVisibility((watching) => fire('ws_activity', { watching }));
	}

	private listenAll(): void {
		const on = (event: string, handler: (payload: unknown) => void) =>
			this.unlisten.push(listen(event, handler));
		on('engine://state', (payload) => {
			if (isFrame(payload)) this.states.offer(() => payload as unknown as EngineSnapshot);
		});
		on('engine://connected', (payload) => connected.set(payload === true));
		on('engine://reconnected', () => this.reconnectedTimer.raise());
		for (const type of PAGE_FRAME_TYPES) {
			on(`engine://${type}`, (payload) => {
				if (isFrame(payload)) applyPageFrame(type, payload, this.userId);
			});
		}
		on('engine://deep_link', setPendingDeepLinkFrom);
	}

	setToken(token: string): void {
		fire('engine_set_token', { token });
	}

	async sendMessage(channelId: string, draft: Draft): Promise<void> {
		await invoke('engine_enqueue_message', { channelId, draftJson: JSON.stringify(draft) });
	}

	sendTyping(channelId: string): void {
		fire('ws_typing', { channelId });
	}

	editMessage(messageId: string, body: string): void {
		fire('ws_edit_message', { messageId, body });
	}

	deleteMessage(messageId: string): void {
		fire('ws_delete_message', { messageId });
	}

	async retryPending(): Promise<void> {
		await invoke('engine_flush');
	}

	/**
	 * The host answers a connect before its first sync has run: this joins that sync and waits for
	 * it, but not longer than about 2 s; behind a slow server the lists show and it finishes behind them.
	 */
	async caughtUp(): Promise<void> {
		const synced = invoke('engine_sync');
		let capped: ReturnType<typeof setTimeout> | undefined;
		const cap = new Promise<'capped'>((resolve) => {
			capped = setTimeout(() => resolve('capped'), FIRST_CATCH_UP_CAP_MS);
		});
		try {
			if ((await Promise.race([synced, cap])) === 'capped') {
				// It still ends on its own; its failure, once nobody waits, is only logged.
				synced.catch((error) => console.error('the first sync failed', error));
			}
		} finally {
			clearTimeout(capped);
		}
	}

	loadOlder(channelId: string, beforeSeq: number, limit: number): Promise<number> {
		return invoke<number>('engine_load_older', { channelId, beforeSeq, limit });
	}

	async markRead(channelId: string, seq: number): Promise<void> {
		await invoke('engine_mark_read', { channelId, seq });
	}

	async trackChannels(channels: ChannelRecord[]): Promise<void> {
		await invoke('engine_track_channels', { channelsJson: JSON.stringify(channels) });
	}

	subscribe(channelId: string): void {
		fire('ws_subscribe', { channelId });
	}

	disconnect(): Promise<void> {
		this.generation += 1;
		for (const stop of this.unlisten) stop();
		this.unlisten = [];
		this.states.drop();
		this.userId = '';
		this.stopWatchingChanges?.();
		this.stopWatchingChanges = null;
		this.reconnectedTimer.cancel();
		const stopped = invoke('engine_disconnect').then(
			() => {},
			() => {}
		);
		resetEngineStores();
		return stopped;
	}
}
