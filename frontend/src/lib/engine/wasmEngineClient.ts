// The engine client in a plain browser: the WebAssembly engine on IndexedDB and fetch, and the
// realtime socket that the host keeps in a shell, with the same frames and timings.
import { connected, ReconnectedTimer } from '../realtime/connection';
import { isFrame } from '../realtime/frameFields';
import { applyPageFrame } from '../realtime/pageFrames';
import { resetEngineStores } from '../realtime/resetEngineStores';
import { afterNextFrame, LatestState, type AfterDraw } from '../realtime/latestState';
import { publishSnapshot } from '../realtime/snapshotIntake';
import { pageVisible, watchVisibility } from '../realtime/visibility';
import {
	activityFrame,
	deleteMessageFrame,
	editMessageFrame,
	subscribeFrame,
	typingFrame
} from './clientFrames';
import type { ChannelRecord, Draft, EngineClient } from './engineClient';
import { createWasmEngine } from './sharedCore';
import { socketUrl } from './socketUrl';
import type { CreateWasmEngine, WasmEngine } from './wasmEngine';

export const RECONNECT_DELAY_MS = 1500;
export const TICK_MS = 5000;
/** The most frames applied as one run. */
export const MAX_RUN = 2000;
// Frames waiting for the next run past this are dropped rather than held in memory without end;
// the positions are held instead, so the next sync fetches what they carried.
export const MAX_WAITING = 10 * MAX_RUN;

export class WasmEngineClient implements EngineClient {
	private engine: WasmEngine | null = null;
	private userId = '';
	private socket: WebSocket | null = null;
	private token = '';
	private timer: ReturnType<typeof setInterval> | null = null;
	private subscribed: string[] = [];
	private hadDropped = false;
	private readonly reconnectedTimer = new ReconnectedTimer();
	private readonly states: LatestState;
	private stopWatchingChanges: (() => void) | null = null;
	private reopenTimer: ReturnType<typeof setTimeout> | null = null;
	// The engine whose tick is running: the next tick of that engine is skipped, so no tick
	// overlaps the one before it.
	private ticking: WasmEngine | null = null;
	// Raised by every disconnect: a connect overtaken while it awaited stops where it is.
	private generation = 0;
	// Frames for the engine that came while a run was being applied: the next run, in order.
	private waiting: string[] = [];
	// The engine whose runs are being applied.
	private applying: WasmEngine | null = null;

	constructor(
		private readonly createEngine: CreateWasmEngine = createWasmEngine,
		afterDraw: AfterDraw = afterNextFrame
	) {
		this.states = new LatestState(publishSnapshot, afterDraw);
	}

	async connect(token: string, userId: string, channels: ChannelRecord[]): Promise<void> {
		this.disconnect();
		const generation = this.generation;
		const engine = await this.createEngine('', token, userId);
		if (generation !== this.generation) return;
		this.engine = engine;
		this.token = token;
		this.userId = userId;
		this.subscribed = channels.map((channel) => channel.id);
		await engine.hydrateChannels(JSON.stringify(channels));
		this.refresh(engine);
		await engine.sync();
		if (generation !== this.generation) return;
		this.refresh(engine);
		this.openSocket();
		this.stopWatchingChanges = watchVisibility((watching) => this.sendFrame(activityFrame(watching)));
		this.timer = setInterval(() => void this.tick(), TICK_MS);
	}

	/**
	 * Publishes the engine's state, unless the client has moved on to another engine meanwhile. In a
	 * burst the state is read once per drawn frame, the newest when it is read.
	 */
	private refresh(engine: WasmEngine): void {
		if (engine !== this.engine) return;
		this.states.offer(() => (engine === this.engine ? JSON.parse(engine.state()) : null));
	}

	private openSocket(): void {
		const socket = new WebSocket(socketUrl(this.token));
		this.socket = socket;
		socket.onopen = () => {
			if (socket === this.socket) this.opened(socket);
		};
		socket.onclose = () => {
			if (socket === this.socket) this.closed();
		};
		socket.onmessage = (event: MessageEvent) => {
			if (socket === this.socket && typeof event.data === 'string') this.received(event.data);
		};
	}

	private opened(socket: WebSocket): void {
		const engine = this.engine;
		connected.set(true);
		if (engine) {
			// Before any frame of this socket: what was posted while none stood must not be skipped.
			engine.holdPositions();
			const settle = async () => {
				await engine.clearPresence();
				this.refresh(engine);
			};
			settle().catch((error) => console.error('clearPresence failed', error));
		}
		if (this.hadDropped) {
			this.hadDropped = false;
			this.reconnectedTimer.raise();
		}
		for (const channelId of this.subscribed) socket.send(subscribeFrame(channelId));
		socket.send(activityFrame(pageVisible()));
	}

	private closed(): void {
		connected.set(false);
		this.hadDropped = true;
		this.socket = null;
		if (this.engine === null) return;
		this.engine.realtimeEnded();
		this.reopenTimer = setTimeout(() => {
			this.reopenTimer = null;
			if (this.engine !== null) this.openSocket();
		}, RECONNECT_DELAY_MS);
	}

	private received(text: string): void {
		const engine = this.engine;
		if (engine === null) return;
		let frame: unknown = null;
		try {
			frame = JSON.parse(text);
		} catch {
			// Not JSON: the engine's reader gives the reason.
		}
		if (isFrame(frame) && !applyPageFrame(frame.type, frame, this.userId)) return;
		this.waiting.push(text);
		if (this.waiting.length > MAX_WAITING) {
			this.waiting.length = 0;
			engine.holdPositions();
			return;
		}
		if (this.applying !== engine) void this.applyRuns(engine);
	}

	/**
	 * Applies the waiting frames in runs, one after the other: what came while a run was being
	 * applied is the next run, so a burst costs one store write and one state read per run
	 * instead of per frame.
	 */
	private async applyRuns(engine: WasmEngine): Promise<void> {
		this.applying = engine;
		try {
			while (this.waiting.length > 0 && engine === this.engine) {
				const run = this.waiting.splice(0, MAX_RUN);
				const apply = async () => {
					if (run.length === 1) await engine.applyEvent(run[0]);
					else await engine.applyEvents(run);
					this.refresh(engine);
				};
				await apply().catch((error) => {
					console.error('applyEvent failed', error);
					// What the run carried may not be stored: the next sync fetches it.
					engine.holdPositions();
				});
			}
		} finally {
			if (this.applying === engine) this.applying = null;
		}
	}

	private async tick(): Promise<void> {
		const engine = this.engine;
		if (engine === null || this.ticking === engine) return;
		this.ticking = engine;
		try {
			await engine.flush();
			await engine.sync();
			this.refresh(engine);
		} catch (error) {
			console.error('reconcile failed', error);
		} finally {
			if (this.ticking === engine) this.ticking = null;
		}
	}

	/** Frames are dropped while the socket is not open. */
	private sendFrame(text: string): void {
		if (this.socket?.readyState === WebSocket.OPEN) this.socket.send(text);
	}

	setToken(token: string): void {
		this.token = token;
		this.engine?.setToken(token);
	}

	async sendMessage(channelId: string, draft: Draft): Promise<void> {
		const engine = this.engine;
		if (engine === null) return;
		await engine.enqueueMessage(channelId, JSON.stringify(draft));
		this.refresh(engine);
		await engine.flush();
		this.refresh(engine);
	}

	sendTyping(channelId: string): void {
		this.sendFrame(typingFrame(channelId));
	}

	editMessage(messageId: string, body: string): void {
		this.sendFrame(editMessageFrame(messageId, body));
	}

	deleteMessage(messageId: string): void {
		this.sendFrame(deleteMessageFrame(messageId));
	}

	/** A connect here has synced before it resolved. */
	async caughtUp(): Promise<void> {}

	async retryPending(): Promise<void> {
		const engine = this.engine;
		if (engine === null) return;
		await engine.flush();
		this.refresh(engine);
	}

	async loadOlder(channelId: string, beforeSeq: number, limit: number): Promise<number> {
		const engine = this.engine;
		if (engine === null) return 0;
		const count = await engine.loadOlder(channelId, beforeSeq, limit);
		this.refresh(engine);
		return count;
	}

	async markRead(channelId: string, seq: number): Promise<void> {
		const engine = this.engine;
		if (engine === null) return;
		await engine.markRead(channelId, seq);
		this.refresh(engine);
	}

	async trackChannels(channels: ChannelRecord[]): Promise<void> {
		const engine = this.engine;
		if (engine === null) return;
		await engine.hydrateChannels(JSON.stringify(channels));
		await engine.sync();
		this.refresh(engine);
	}

	subscribe(channelId: string): void {
		if (this.engine === null) return;
		if (!this.subscribed.includes(channelId)) this.subscribed.push(channelId);
		this.sendFrame(subscribeFrame(channelId));
	}

	disconnect(): Promise<void> {
		this.generation += 1;
		if (this.timer !== null) clearInterval(this.timer);
		this.timer = null;
		this.stopWatchingChanges?.();
		this.stopWatchingChanges = null;
		if (this.reopenTimer !== null) clearTimeout(this.reopenTimer);
		this.reopenTimer = null;
		if (this.socket !== null) {
			this.socket.onclose = null;
			this.socket.close();
		}
		this.socket = null;
		this.engine = null;
		this.states.drop();
		this.token = '';
		this.userId = '';
		this.subscribed = [];
		this.waiting = [];
		this.hadDropped = false;
		this.reconnectedTimer.cancel();
		resetEngineStores();
		return Promise.resolve();
	}
}
