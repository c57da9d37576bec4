// Test doubles for the browser engine client: a `WasmEngine` that records its calls and
// publishes a snapshot, and a WebSocket class whose instances the test opens, feeds and closes.
import { vi } from 'vitest';
import type { EngineSnapshot } from '../realtime/snapshot';
import type { WasmEngine } from '../engine/wasmEngine';

export interface FakeWasmEngine extends WasmEngine {
	calls: string[];
	/** What `state` gives; every asynchronous method that ends in a republish reads it. */
	snapshot: EngineSnapshot;
}

export function fakeWasmEngine(snapshot: EngineSnapshot): FakeWasmEngine {
	const calls: string[] = [];
	const step =
		<T>(name: string, result: T) =>
		async (...args: unknown[]): Promise<T> => {
			calls.push(args.length ? `${name} ${args.map((arg) => String(arg)).join(' ')}` : name);
			return result;
		};
	const engine: FakeWasmEngine = {
		calls,
		snapshot,
		hydrateChannels: vi.fn(step('hydrateChannels', undefined)),
		sync: vi.fn(step('sync', '{"differenced":0,"snapshotted":0,"up_to_date":1}')),
		enqueueMessage: vi.fn(step('enqueueMessage', 'client:1')),
		flush: vi.fn(step('flush', undefined)),
		applyEvent: vi.fn(step('applyEvent', undefined)),
		applyEvents: vi.fn(async (texts: string[]) => void calls.push(`applyEvents ${texts.join(' | ')}`)),
		clearPresence: vi.fn(step('clearPresence', undefined)),
		markRead: vi.fn(step('markRead', undefined)),
		loadOlder: vi.fn(step('loadOlder', 3)),
		setToken: vi.fn((token: string) => void calls.push(`setToken ${token}`)),
		state: vi.fn(() => {
			calls.push('state');
			return JSON.stringify(engine.snapshot);
		}),
		free: vi.fn()
	};
	return engine;
}

export class FakeSocket {
	static readonly CONNECTING = 0;
	static readonly OPEN = 1;
	static readonly CLOSING = 2;
	static readonly CLOSED = 3;
	static made: FakeSocket[] = [];

	readyState = FakeSocket.CONNECTING;
	sent: string[] = [];
	onopen: (() => void) | null = null;
	onclose: (() => void) | null = null;
	onmessage: ((event: { data: unknown }) => void) | null = null;

	constructor(readonly url: string) {
		FakeSocket.made.push(this);
	}

	send(text: string): void {
		if (this.readyState !== FakeSocket.OPEN) throw new Error('socket is not open');
		this.sent.push(text);
	}

	close(): void {
		this.readyState = FakeSocket.CLOSED;
	}

	// What the server side does.
	open(): void {
		this.readyState = FakeSocket.OPEN;
		this.onopen?.();
	}

	drop(): void {
		this.readyState = FakeSocket.CLOSED;
		this.onclose?.();
	}

	receive(data: unknown): void {
		this.onmessage?.({ data: typeof data === 'string' ? data : JSON.stringify(data) });
	}
}

/** Puts `FakeSocket` in place of the page's WebSocket for one test. */
export function installFakeSockets(): typeof FakeSocket {
	FakeSocket.made = [];
	vi.stubGlobal('WebSocket', FakeSocket);
	return FakeSocket;
}
