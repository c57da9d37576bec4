import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { connected, reconnected } from '../realtime/connection';
import { lastSeen } from '../realtime/lastSeen';
import { notifications } from '../realtime/notifications';
import { reactions } from '../realtime/reactions';
import { clientState, emptySnapshot } from '../realtime/snapshot';
import { FakeSocket, fakeWasmEngine, installFakeSockets, type FakeWasmEngine } from '../testing/fakeWasmEngine';
import { MAX_WAITING, WasmEngineClient } from './wasmEngineClient';

vi.mock('../session/authSession', () => ({ handleSessionRevoked: vi.fn() }));

const CHANNELS = [
	{ id: 'c1', workspace_id: 'w1', name: 'general', kind: 'standard' },
	{ id: 'd1', workspace_id: '', name: '', kind: 'dm' }
];
const SNAPSHOT = { ...emptySnapshot(), channels: CHANNELS, unread: { c1: 1 } };
const subscribeC1 = '{"type":"subscribe","channel_id":"c1"}';
const subscribeD1 = '{"type":"subscribe","channel_id":"d1"}';
const watching = '{"type":"activity","watching":true}';

let engines: FakeWasmEngine[];
let create: ReturnType<typeof vi.fn>;
let clients: WasmEngineClient[];

// The page draws each state before the next comes: every state is read and published.
const drawnAtOnce = (drawn: () => void) => drawn();

function newClient(): WasmEngineClient {
	const client = new WasmEngineClient(create as never, drawnAtOnce);
	clients.push(client);
	return client;
}

async function connectedClient(token = 'tok') {
	const client = newClient();
	await client.connect(token, 'me', CHANNELS);
	const engine = engines.at(-1)!;
	engine.calls.length = 0;
	return { client, engine, socket: FakeSocket.made.at(-1)! };
}

beforeEach(() => {
	vi.useFakeTimers();
	installFakeSockets();
	engines = [];
	clients = [];
	create = vi.fn(async () => {
		const engine = fakeWasmEngine(SNAPSHOT);
		engines.push(engine);
		return engine;
	});
	reactions.set({});
	lastSeen.set({});
});

afterEach(async () => {
	await Promise.all(clients.map((client) => client.disconnect()));
	vi.useRealTimers();
});

describe('WasmEngineClient.connect', () => {
	it('creates the engine on the page origin, hydrates, syncs and opens the socket', async () => {
		await newClient().connect('a+b/c', 'me', CHANNELS);
		expect(create).toHaveBeenCalledWith('', 'a+b/c', 'me');
		expect(engines[0].calls).toEqual([`hydrateChannels ${JSON.stringify(CHANNELS)}`, 'state', 'sync', 'state']);
		expect(get(clientState)).toEqual(SNAPSHOT);
		expect(FakeSocket.made.map((socket) => socket.url)).toEqual(['ws://localhost:3000/ws?token=a%2Bb%2Fc']);
	});

	it.each([
		['create', () => create.mockRejectedValueOnce('storage error: indexed db not found')],
		['hydrateChannels', () => create.mockResolvedValueOnce({ ...fakeWasmEngine(SNAPSHOT), hydrateChannels: async () => Promise.reject('bad json at line 1 column 2') })],
		['sync', () => create.mockResolvedValueOnce({ ...fakeWasmEngine(SNAPSHOT), sync: async () => Promise.reject('transport error: offline') })]
	])('rejects when %s fails and opens no socket', async (_name, arrange) => {
		arrange();
		await expect(newClient().connect('tok', 'me', CHANNELS)).rejects.toBeTypeOf('string');
		expect(FakeSocket.made).toEqual([]);
	});

	it('a connect overtaken while its engine was created stops: one socket, one tick', async () => {
		let release: () => void = () => {};
		create.mockImplementationOnce(async () => {
			await new Promise<void>((resolve) => {
				release = resolve;
			});
			const engine = fakeWasmEngine(SNAPSHOT);
			engines.push(engine);
			return engine;
		});
		const client = newClient();
		const first = client.connect('tok', 'me', CHANNELS);
		await client.connect('tok', 'me', CHANNELS);
		release();
		await first;
		expect(FakeSocket.made).toHaveLength(1);
		// The overtaken engine is made last, once released.
		const [live, late] = engines;
		await vi.advanceTimersByTimeAsync(5000);
		expect(late.calls).toEqual([]);
		expect(live.calls.filter((call) => call === 'flush')).toHaveLength(1);
	});
});

describe('the browser socket', () => {
	it('on open: connected, presence cleared and republished, subscribes before activity', async () => {
		const { engine, socket } = await connectedClient();
		socket.open();
		await vi.advanceTimersByTimeAsync(0);
		expect(get(connected)).toBe(true);
		expect(get(reconnected)).toBe(false);
		expect(engine.calls).toEqual(['holdPositions', 'clearPresence', 'state']);
		expect(socket.sent).toEqual([subscribeC1, subscribeD1, watching]);
	});

	it('each close ends the realtime coverage, and each open holds the positions before its first frame', async () => {
		const { engine, socket } = await connectedClient();
		socket.open();
		await vi.advanceTimersByTimeAsync(0);
		socket.drop();
		expect(engine.calls).toEqual(['holdPositions', 'clearPresence', 'state', 'realtimeEnded']);
		await vi.advanceTimersByTimeAsync(1500);
		engine.calls.length = 0;
		const reopened = FakeSocket.made[1];
		const frame = JSON.stringify({ type: 'message', id: 'm21', channel_id: 'c1', seq: 21 });
		reopened.open();
		reopened.receive(frame);
		await vi.advanceTimersByTimeAsync(0);
		expect(engine.calls.indexOf('holdPositions')).toBe(0);
		expect(engine.calls).toContain(`applyEvent ${frame}`);
	});

	it('reopens 1500 ms after each close until disconnect; the first open after a drop raises reconnected for 3000 ms', async () => {
		const { client, socket } = await connectedClient();
		socket.open();
		socket.drop();
		expect(get(connected)).toBe(false);
		await vi.advanceTimersByTimeAsync(1499);
		expect(FakeSocket.made).toHaveLength(1);
		await vi.advanceTimersByTimeAsync(1);
		expect(FakeSocket.made).toHaveLength(2);

		// A failed attempt closes without opening; the next one follows 1500 ms later.
		FakeSocket.made[1].drop();
		await vi.advanceTimersByTimeAsync(1500);
		const third = FakeSocket.made[2];
		third.open();
		expect(get(reconnected)).toBe(true);
		expect(third.sent).toEqual([subscribeC1, subscribeD1, watching]);
		await vi.advanceTimersByTimeAsync(2999);
		expect(get(reconnected)).toBe(true);
		await vi.advanceTimersByTimeAsync(1);
		expect(get(reconnected)).toBe(false);

		third.drop();
		await client.disconnect();
		await vi.advanceTimersByTimeAsync(10_000);
		expect(FakeSocket.made).toHaveLength(3);
	});

	it('disconnect closes the open socket without a reopen and resets the stores', async () => {
		const { client, socket } = await connectedClient();
		socket.open();
		await client.disconnect();
		expect(socket.readyState).toBe(FakeSocket.CLOSED);
		expect(socket.onclose).toBeNull();
		expect(get(connected)).toBe(false);
		expect(get(clientState)).toEqual(emptySnapshot());
		await vi.advanceTimersByTimeAsync(5000);
		expect(FakeSocket.made).toHaveLength(1);
	});

	it('a reconnect with the new token uses it at the next open', async () => {
		const { client, socket } = await connectedClient('old');
		client.setToken('new');
		socket.drop();
		await vi.advanceTimersByTimeAsync(1500);
		expect(FakeSocket.made[1].url).toBe('ws://localhost:3000/ws?token=new');
		expect(engines[0].calls).toContain('setToken new');
	});

	it.each([
		['presence updates lastSeen and reaches the engine', { type: 'presence', user_id: 'bob', online: false, last_seen_at: '2025-03-01T10:00:00Z' }, true],
		['a reaction never reaches the engine', { type: 'reaction', message_id: 'm1', user_id: 'bob', emoji: '👍', added: true }, false],
		['a typing frame without its user goes to the engine', { type: 'typing', channel_id: 'c1' }, true],
		['a message frame goes to the engine', { type: 'message', id: 'm9', channel_id: 'c1', seq: 9 }, true],
		['a notification stays in the page', { type: 'notification', id: 'n1', kind: 'dm', channel_id: 'd1' }, false],
		['text that is not JSON goes to the engine', '{oops', true]
	])('%s', async (_name, frame, toEngine) => {
		const { engine, socket } = await connectedClient();
		socket.receive(frame);
		await vi.advanceTimersByTimeAsync(0);
		const text = typeof frame === 'string' ? frame : JSON.stringify(frame);
		expect(engine.calls).toEqual(toEngine ? [`applyEvent ${text}`, 'state'] : []);
	});

	it('a burst of frames while a state is drawn reads the state once more when drawn, the newest', async () => {
		const frames: (() => void)[] = [];
		const client = new WasmEngineClient(create as never, (drawn) => frames.push(drawn));
		clients.push(client);
		await client.connect('tok', 'me', CHANNELS);
		while (frames.length > 0) frames.shift()!();
		const engine = engines.at(-1)!;
		engine.calls.length = 0;
		for (let seq = 1; seq <= 50; seq++) {
			FakeSocket.made.at(-1)!.receive({ type: 'message', id: `m${seq}`, channel_id: 'c1', seq });
		}
		await vi.advanceTimersByTimeAsync(0);
		expect(engine.calls.filter((call) => call === 'state')).toHaveLength(1);
		engine.snapshot = { ...SNAPSHOT, unread: { c1: 51 } };
		frames.splice(0).forEach((drawn) => drawn());
		expect(engine.calls.filter((call) => call === 'state')).toHaveLength(2);
		expect(get(clientState).unread).toEqual({ c1: 51 });
		frames.splice(0).forEach((drawn) => drawn());
		expect(engine.calls.filter((call) => call === 'state')).toHaveLength(2);
	});

	// Three frames come at once; the engine is still applying the first when the test goes on.
	async function firstOfThreeFramesApplying() {
		const connected = await connectedClient();
		const { engine, socket } = connected;
		let finish: () => void = () => {};
		vi.mocked(engine.applyEvent).mockImplementationOnce(async (text: string) => {
			engine.calls.push(`applyEvent ${text}`);
			await new Promise<void>((resolve) => (finish = resolve));
		});
		const frames = [1, 2, 3].map((seq) => JSON.stringify({ type: 'message', id: `m${seq}`, channel_id: 'c1', seq }));
		for (const frame of frames) socket.receive(frame);
		await vi.advanceTimersByTimeAsync(0);
		return { ...connected, frames, finish: () => finish() };
	}

	it('frames that come while a run is applied go to the engine as the next run, in order, with one state read', async () => {
		const { engine, socket, frames, finish } = await firstOfThreeFramesApplying();
		expect(engine.calls).toEqual([`applyEvent ${frames[0]}`]);
		finish();
		await vi.advanceTimersByTimeAsync(0);
		expect(engine.calls).toEqual([`applyEvent ${frames[0]}`, 'state', `applyEvents ${frames[1]} | ${frames[2]}`, 'state']);
		socket.receive(frames[0]);
		await vi.advanceTimersByTimeAsync(0);
		expect(engine.calls.slice(-2)).toEqual([`applyEvent ${frames[0]}`, 'state']);
	});

	it('a message sent while a run is applied goes to the engine at once, ahead of the frames waiting, and shows before the run ends', async () => {
		const { client, engine, frames, finish } = await firstOfThreeFramesApplying();
		await client.sendMessage('c1', { body: 'after' });
		expect(engine.calls).toEqual([`applyEvent ${frames[0]}`, 'enqueueMessage c1 {"body":"after"}', 'state', 'flush', 'state']);
		finish();
		await vi.advanceTimersByTimeAsync(0);
		expect(engine.calls.slice(5)).toEqual(['state', `applyEvents ${frames[1]} | ${frames[2]}`, 'state']);
	});

	it('drops the frames waiting past its bound and holds the positions, so the next sync fetches them', async () => {
		const { engine, socket } = await connectedClient();
		let finish: () => void = () => {};
		vi.mocked(engine.applyEvent).mockImplementationOnce(async () => {
			await new Promise<void>((resolve) => (finish = resolve));
		});
		const frame = (seq: number) => JSON.stringify({ type: 'message', id: `m${seq}`, channel_id: 'c1', seq });
		socket.receive(frame(0));
		await vi.advanceTimersByTimeAsync(0);
		engine.calls.length = 0;
		for (let seq = 1; seq <= MAX_WAITING + 1; seq++) socket.receive(frame(seq));
		expect(engine.calls).toEqual(['holdPositions']);
		socket.receive(frame(MAX_WAITING + 2));
		finish();
		await vi.advanceTimersByTimeAsync(0);
		expect(engine.calls).toEqual(['holdPositions', 'state', `applyEvent ${frame(MAX_WAITING + 2)}`, 'state']);
	});

	it('applies page frames to the stores', async () => {
		const { socket } = await connectedClient();
		socket.receive({ type: 'presence', user_id: 'bob', online: false, last_seen_at: '2025-03-01T10:00:00Z' });
		socket.receive({ type: 'reaction', message_id: 'm1', user_id: 'bob', emoji: '👍', added: true });
		socket.receive({ type: 'notification', id: 'n1', kind: 'dm', channel_id: 'd1' });
		expect(get(lastSeen)).toEqual({ bob: '2025-03-01T10:00:00Z' });
		expect(get(reactions).m1).toHaveLength(1);
		expect(get(notifications).unread).toBe(1);
	});

	it('logs engine failures on frames and presence clearing, and goes on', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const { engine, socket } = await connectedClient();
		vi.mocked(engine.clearPresence).mockRejectedValueOnce('storage error: gone');
		vi.mocked(engine.applyEvent).mockRejectedValueOnce('unknown variant `nope`');
		socket.open();
		socket.receive({ type: 'nope' });
		await vi.advanceTimersByTimeAsync(0);
		expect(error.mock.calls).toEqual([
			['clearPresence failed', 'storage error: gone'],
			['applyEvent failed', 'unknown variant `nope`']
		]);
		socket.receive({ type: 'message_deleted', message_id: 'm1', channel_id: 'c1', seq: 3 });
		await vi.advanceTimersByTimeAsync(0);
		expect(engine.calls.slice(-2)).toEqual([`applyEvent {"type":"message_deleted","message_id":"m1","channel_id":"c1","seq":3}`, 'state']);
	});
});

describe('the 5000 ms tick', () => {
	it('flushes, syncs and republishes every 5000 ms', async () => {
		const { engine } = await connectedClient();
		await vi.advanceTimersByTimeAsync(4999);
		expect(engine.calls).toEqual([]);
		await vi.advanceTimersByTimeAsync(1);
		expect(engine.calls).toEqual(['flush', 'sync', 'state']);
		await vi.advanceTimersByTimeAsync(5000);
		expect(engine.calls).toHaveLength(6);
	});

	it('is skipped while the previous tick still runs', async () => {
		const { engine } = await connectedClient();
		let finish: () => void = () => {};
		vi.mocked(engine.flush).mockImplementationOnce(
			() =>
				new Promise<void>((resolve) => {
					engine.calls.push('flush (slow)');
					finish = resolve;
				})
		);
		await vi.advanceTimersByTimeAsync(15_000);
		expect(engine.calls).toEqual(['flush (slow)']);
		finish();
		await vi.advanceTimersByTimeAsync(0);
		expect(engine.calls).toEqual(['flush (slow)', 'sync', 'state']);
		await vi.advanceTimersByTimeAsync(5000);
		expect(engine.calls.slice(3)).toEqual(['flush', 'sync', 'state']);
	});

	it('logs a failure as "reconcile failed" and tries again at the next tick', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const { engine } = await connectedClient();
		vi.mocked(engine.sync).mockRejectedValueOnce('transport error: HTTP status 502');
		await vi.advanceTimersByTimeAsync(5000);
		expect(error).toHaveBeenCalledWith('reconcile failed', 'transport error: HTTP status 502');
		await vi.advanceTimersByTimeAsync(5000);
		// The refused sync is the double's replaced step, so it is not in the list.
		expect(engine.calls).toEqual(['flush', 'flush', 'sync', 'state']);
	});

	it('a tick that ends after disconnect publishes nothing of the old engine', async () => {
		const { client, engine } = await connectedClient();
		let finish: () => void = () => {};
		vi.mocked(engine.sync).mockImplementationOnce(
			() =>
				new Promise<string>((resolve) => {
					finish = () => resolve('{}');
				})
		);
		await vi.advanceTimersByTimeAsync(5000);
		await client.disconnect();
		finish();
		await vi.advanceTimersByTimeAsync(0);
		expect(get(clientState)).toEqual(emptySnapshot());
		expect(engine.calls).not.toContain('state');
	});
});

describe('WasmEngineClient operations', () => {
	const draft = { body: 'hi', attachment_ids: ['a1'] };

	it.each([
		['sendMessage', (c: WasmEngineClient) => c.sendMessage('c1', draft), [`enqueueMessage c1 ${JSON.stringify(draft)}`, 'state', 'flush', 'state']],
		['retryPending', (c: WasmEngineClient) => c.retryPending(), ['flush', 'state']],
		['loadOlder', (c: WasmEngineClient) => c.loadOlder('c1', 10, 50), ['loadOlder c1 10 50', 'state']],
		['markRead', (c: WasmEngineClient) => c.markRead('c1', 4), ['markRead c1 4', 'state']],
		['trackChannels', (c: WasmEngineClient) => c.trackChannels(CHANNELS.slice(0, 1)), [`hydrateChannels ${JSON.stringify(CHANNELS.slice(0, 1))}`, 'sync', 'state']]
	])('%s runs its engine steps and republishes', async (_name, run, calls) => {
		const { client, engine } = await connectedClient();
		engine.snapshot = { ...SNAPSHOT, online_users: ['after'] };
		await run(client);
		expect(engine.calls).toEqual(calls);
		expect(get(clientState).online_users).toEqual(['after']);
	});

	it('loadOlder resolves to the engine count; failures reject with the engine text', async () => {
		const { client, engine } = await connectedClient();
		expect(await client.loadOlder('c1', 10, 50)).toBe(3);
		vi.mocked(engine.markRead).mockRejectedValueOnce('transport error: unknown workspace for channel zz');
		await expect(client.markRead('zz', 1)).rejects.toBe('transport error: unknown workspace for channel zz');
	});

	it('sends typing, edit and delete frames only while the socket is open', async () => {
		const { client, socket } = await connectedClient();
		client.sendTyping('c1');
		socket.open();
		socket.sent.length = 0;
		client.sendTyping('c1');
		client.editMessage('m1', 'new "text"');
		client.deleteMessage('m1');
		expect(socket.sent).toEqual([
			'{"type":"typing","channel_id":"c1"}',
			'{"type":"edit_message","message_id":"m1","body":"new \\"text\\""}',
			'{"type":"delete_message","message_id":"m1"}'
		]);
	});

	it('subscribe adds the channel once; every later open subscribes it; trackChannels does not', async () => {
		const { client, socket } = await connectedClient();
		socket.open();
		client.subscribe('t1');
		client.subscribe('t1');
		await client.trackChannels([{ id: 'x1', workspace_id: 'w1', name: 'x', kind: 'standard' }]);
		expect(socket.sent.slice(3)).toEqual(['{"type":"subscribe","channel_id":"t1"}', '{"type":"subscribe","channel_id":"t1"}']);
		socket.drop();
		await vi.advanceTimersByTimeAsync(1500);
		FakeSocket.made[1].open();
		expect(FakeSocket.made[1].sent).toEqual([subscribeC1, subscribeD1, '{"type":"subscribe","channel_id":"t1"}', watching]);
	});

	it('between disconnect and connect ignores everything', async () => {
		const { client, engine, socket } = await connectedClient();
		socket.open();
		await client.disconnect();
		engine.calls.length = 0;
		await client.sendMessage('c1', { body: 'x' });
		await client.retryPending();
		expect(await client.loadOlder('c1', 10, 50)).toBe(0);
		await client.markRead('c1', 1);
		await client.trackChannels(CHANNELS);
		client.subscribe('c1');
		client.sendTyping('c1');
		socket.receive({ type: 'message', id: 'm1' });
		await vi.advanceTimersByTimeAsync(10_000);
		expect(engine.calls).toEqual([]);
		expect(socket.sent).toHaveLength(3);
	});
});
