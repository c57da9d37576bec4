import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { connected, reconnected } from '../realtime/connection';
import { pendingDeepLink } from '../realtime/pendingDeepLink';
import { lastSeen } from '../realtime/lastSeen';
import { notifications } from '../realtime/notifications';
import { reactions } from '../realtime/reactions';
import { readBy } from '../realtime/readBy';
import { clientState, emptySnapshot } from '../realtime/snapshot';
import { threads } from '../realtime/threads';
import { typing } from '../realtime/typing';
import { handleSessionRevoked } from '../session/authSession';
import { appConfigReply, installFakeShell, type CommandHandler } from '../testing/fakeShell';
import { FIRST_CATCH_UP_CAP_MS, HostEngineClient } from './hostEngineClient';

vi.mock('../session/authSession', () => ({ handleSessionRevoked: vi.fn() }));

const CHANNELS = [
	{ id: 'c1', workspace_id: 'w1', name: 'general', kind: 'standard' },
	{ id: 'd1', workspace_id: '', name: '', kind: 'dm' }
];

const SNAPSHOT = { ...emptySnapshot(), online_users: ['bob'], unread: { c1: 2 } };

function host(overrides: Record<string, CommandHandler> = {}) {
	const ok = () => null;
	return installFakeShell({
		app_config: () => appConfigReply(),
		engine_connect: ok,
		engine_disconnect: ok,
		ws_activity: ok,
		...overrides
	});
}

function setVisibility(state: 'visible' | 'hidden') {
	Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
	document.dispatchEvent(new Event('visibilitychange'));
}

const clients: HostEngineClient[] = [];

/** A client that is disconnected after the test, so no visibility watcher outlives it. */
function newClient(): HostEngineClient {
	const client = new HostEngineClient();
	clients.push(client);
	return client;
}

const commands = (shell: ReturnType<typeof host>) => shell.calls.map((call) => call.cmd);

afterEach(async () => {
	await Promise.all(clients.splice(0).map((client) => client.disconnect()));
	Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
	vi.useRealTimers();
});

describe('HostEngineClient.connect', () => {
	it('disconnects, reads the server URL, connects the engine, then reports activity', async () => {
		const shell = host();
		await newClient().connect('tok', 'u1', CHANNELS);
		expect(shell.calls).toEqual([
			{ cmd: 'engine_disconnect', args: {} },
			{ cmd: 'app_config', args: {} },
			{
				cmd: 'engine_connect',
				args: {
					token: 'tok',
					userId: 'u1',
					serverUrl: 'https://chat.example.test',
					channelsJson: JSON.stringify(CHANNELS)
				}
			},
			{ cmd: 'ws_activity', args: { watching: true } }
		]);
	});

	it('asks for engine_connect only once engine_disconnect has answered, even when that fails', async () => {
		let answer: ((reason: unknown) => void) | null = null;
		const shell = host({
			// The first answer waits for the test; later ones (the clean-up's) come at once.
			engine_disconnect: () =>
				answer === null
					? new Promise((_resolve, reject) => {
							answer = reject;
						})
					: null
		});
		const connecting = newClient().connect('tok', 'u1', CHANNELS);
		await vi.waitFor(() => expect(commands(shell)).toContain('app_config'));
		await new Promise((resolve) => setTimeout(resolve, 10));
		expect(commands(shell)).not.toContain('engine_connect');
		answer!('engine actor is not running');
		await connecting;
		expect(commands(shell)).toEqual(['engine_disconnect', 'app_config', 'engine_connect', 'ws_activity']);
	});

	it.each([
		['engine_connect', ['engine_disconnect', 'app_config', 'engine_connect']],
		['app_config', ['engine_disconnect', 'app_config']]
	])('rejects with the host text when %s fails', async (failing, sent) => {
		const shell = host({
			[failing]: () => {
				throw 'storage error: disk full';
			}
		});
		await expect(newClient().connect('tok', 'u1', CHANNELS)).rejects.toThrow('storage error: disk full');
		expect(commands(shell)).toEqual(sent);
	});

	it('reports each visibility change with ws_activity until disconnect', async () => {
		const shell = host();
		const client = newClient();
		await client.connect('tok', 'u1', CHANNELS);
		setVisibility('hidden');
		setVisibility('visible');
		await client.disconnect();
		setVisibility('hidden');
		const activity = shell.calls.filter((call) => call.cmd === 'ws_activity').map((call) => call.args.watching);
		expect(activity).toEqual([true, false, true]);
	});

	it('a connect overtaken by another stops: one engine_connect, one visibility watcher', async () => {
		const shell = host();
		const client = newClient();
		const first = client.connect('tok', 'u1', CHANNELS);
		const second = client.connect('tok', 'u1', CHANNELS.slice(0, 1));
		await Promise.all([first, second]);
		const connects = shell.calls.filter((call) => call.cmd === 'engine_connect');
		expect(connects.map((call) => call.args.channelsJson)).toEqual([JSON.stringify(CHANNELS.slice(0, 1))]);
		setVisibility('hidden');
		expect(shell.calls.filter((call) => call.cmd === 'ws_activity' && call.args.watching === false)).toHaveLength(1);
	});
});

describe('HostEngineClient events', () => {
	beforeEach(() => {
		reactions.set({});
		typing.set({});
		threads.set({});
		pendingDeepLink.set(null);
		vi.mocked(handleSessionRevoked).mockClear();
	});

	async function connectedClient() {
		const shell = host();
		const client = newClient();
		await client.connect('tok', 'me', CHANNELS);
		return { shell, client };
	}

	it('applies every engine event to its store', async () => {
		const { shell } = await connectedClient();
		shell.emit('engine://state', SNAPSHOT);
		shell.emit('engine://connected', true);
		shell.emit('engine://reaction', { type: 'reaction', channel_id: 'c1', message_id: 'm1', user_id: 'bob', emoji: '👍', added: true });
		shell.emit('engine://typing', { type: 'typing', channel_id: 'c1', user_id: 'bob' });
		shell.emit('engine://thread_reply', { type: 'thread_reply', thread_channel_id: 't1', parent_channel_id: 'c1', root_message_id: 'm1', reply_count: 1, last_reply_at: null });
		shell.emit('engine://notification', { type: 'notification', id: 'n1', kind: 'dm', channel_id: 'd1' });
		shell.emit('engine://read', { type: 'read', channel_id: 'c1', user_id: 'bob', last_read_seq: 3 });
		shell.emit('engine://read', { type: 'read', channel_id: 'c1', user_id: 'me', last_read_seq: 9 });
		shell.emit('engine://presence', { type: 'presence', user_id: 'bob', online: false, last_seen_at: '2025-03-01T10:00:00Z' });
		shell.emit('engine://session_revoked', { type: 'session_revoked', session_id: 's2' });
		shell.emit('engine://deep_link', { channel_id: 'c1', message_id: 'm1', notification_id: null });

		expect(get(clientState)).toEqual(SNAPSHOT);
		expect(get(connected)).toBe(true);
		expect(get(reactions).m1).toEqual([{ message_id: 'm1', user_id: 'bob', emoji: '👍' }]);
		expect(Object.keys(get(typing).c1)).toEqual(['bob']);
		expect(get(threads).m1.thread_channel_id).toBe('t1');
		expect(get(notifications)).toMatchObject({ items: [{ id: 'n1' }], unread: 1 });
		expect(get(readBy)).toEqual({ c1: 3 });
		expect(get(lastSeen)).toEqual({ bob: '2025-03-01T10:00:00Z' });
		expect(vi.mocked(handleSessionRevoked).mock.calls).toEqual([['s2']]);
		expect(get(pendingDeepLink)).toEqual({ channelId: 'c1', messageId: 'm1', notificationId: null });

		shell.emit('engine://connected', false);
		expect(get(connected)).toBe(false);
	});

	it('takes a burst of states as the first at once and the newest once the frame is drawn', async () => {
		vi.useFakeTimers();
		const { shell } = await connectedClient();
		const states = [1, 2, 3, 4].map((n) => ({ ...SNAPSHOT, unread: { c1: n } }));
		for (const state of states) shell.emit('engine://state', state);
		expect(get(clientState)).toEqual(states[0]);
		await vi.advanceTimersByTimeAsync(100);
		expect(get(clientState)).toEqual(states[3]);
		shell.emit('engine://state', SNAPSHOT);
		await vi.advanceTimersByTimeAsync(100);
		expect(get(clientState)).toEqual(SNAPSHOT);
	});

	it('ignores payloads of the wrong shape', async () => {
		const { shell } = await connectedClient();
		shell.emit('engine://state', 'null');
		shell.emit('engine://notification', null);
		shell.emit('engine://connected', 'yes');
		expect(get(clientState)).toEqual(emptySnapshot());
		expect(get(notifications).items).toEqual([]);
		expect(get(connected)).toBe(false);
	});

	it('holds reconnected for 3000 ms after the last engine://reconnected', async () => {
		vi.useFakeTimers();
		const { shell } = await connectedClient();
		shell.emit('engine://reconnected', null);
		expect(get(reconnected)).toBe(true);
		await vi.advanceTimersByTimeAsync(2000);
		shell.emit('engine://reconnected', null);
		await vi.advanceTimersByTimeAsync(2999);
		expect(get(reconnected)).toBe(true);
		await vi.advanceTimersByTimeAsync(1);
		expect(get(reconnected)).toBe(false);
	});

	it('after disconnect hears nothing and has reset the engine stores, keeping typing and threads', async () => {
		vi.useFakeTimers();
		const { shell, client } = await connectedClient();
		shell.emit('engine://state', SNAPSHOT);
		shell.emit('engine://connected', true);
		shell.emit('engine://reconnected', null);
		shell.emit('engine://typing', { channel_id: 'c1', user_id: 'bob' });
		shell.emit('engine://notification', { id: 'n1', kind: 'dm', channel_id: 'd1' });
		shell.emit('engine://read', { channel_id: 'c1', user_id: 'bob', last_read_seq: 3 });
		await client.disconnect();

		expect(get(clientState)).toEqual(emptySnapshot());
		expect([get(connected), get(reconnected)]).toEqual([false, false]);
		expect(get(notifications)).toEqual({ items: [], unread: 0 });
		expect(get(readBy)).toEqual({});
		expect(Object.keys(get(typing))).toEqual(['c1']);

		shell.emit('engine://state', SNAPSHOT);
		shell.emit('engine://connected', true);
		shell.emit('engine://reconnected', null);
		expect(get(clientState)).toEqual(emptySnapshot());
		expect([get(connected), get(reconnected)]).toEqual([false, false]);
	});
});

describe('HostEngineClient.caughtUp', () => {
	it('waits for the host sync within the cap and gives its failure', async () => {
		host({ engine_sync: () => null });
		await expect(newClient().caughtUp()).resolves.toBeUndefined();
		host({
			engine_sync: () => {
				throw 'transport error: HTTP status 503';
			}
		});
		await expect(newClient().caughtUp()).rejects.toThrow('transport error: HTTP status 503');
	});

	it('stops waiting at the cap behind a slow server; the sync then ends behind the lists', async () => {
		vi.useFakeTimers();
		let fail: (reason: unknown) => void = () => {};
		const shell = host({ engine_sync: () => new Promise((_resolve, reject) => (fail = reject)) });
		const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
		const unhandled = vi.fn();
		process.on('unhandledRejection', unhandled);
		try {
			let done = false;
			const waited = newClient()
				.caughtUp()
				.then(() => (done = true));
			await vi.advanceTimersByTimeAsync(FIRST_CATCH_UP_CAP_MS - 1);
			expect(done).toBe(false);
			await vi.advanceTimersByTimeAsync(1);
			await waited;
			expect(done).toBe(true);
			expect(commands(shell)).toEqual(['engine_sync']);
			fail('transport error: HTTP status 503');
			await vi.advanceTimersByTimeAsync(0);
			expect(logged).toHaveBeenCalledWith('the first sync failed', expect.anything());
			expect(unhandled).not.toHaveBeenCalled();
		} finally {
			process.off('unhandledRejection', unhandled);
			logged.mockRestore();
		}
	});
});

describe('HostEngineClient operations', () => {
	const draft = { body: 'hi "there"', reply_to: { message_id: 'm0', author_id: null, excerpt: '', deleted: false } };

	it.each([
		['setToken', (c: HostEngineClient) => c.setToken('t2'), 'engine_set_token', { token: 't2' }],
		['sendMessage', (c: HostEngineClient) => c.sendMessage('c1', draft), 'engine_enqueue_message', { channelId: 'c1', draftJson: JSON.stringify(draft) }],
		['sendTyping', (c: HostEngineClient) => c.sendTyping('c1'), 'ws_typing', { channelId: 'c1' }],
		['editMessage', (c: HostEngineClient) => c.editMessage('m1', 'new'), 'ws_edit_message', { messageId: 'm1', body: 'new' }],
		['deleteMessage', (c: HostEngineClient) => c.deleteMessage('m1'), 'ws_delete_message', { messageId: 'm1' }],
		['retryPending', (c: HostEngineClient) => c.retryPending(), 'engine_flush', {}],
		['loadOlder', (c: HostEngineClient) => c.loadOlder('c1', 120, 50), 'engine_load_older', { channelId: 'c1', beforeSeq: 120, limit: 50 }],
		['markRead', (c: HostEngineClient) => c.markRead('c1', 42), 'engine_mark_read', { channelId: 'c1', seq: 42 }],
		['trackChannels', (c: HostEngineClient) => c.trackChannels(CHANNELS), 'engine_track_channels', { channelsJson: JSON.stringify(CHANNELS) }],
		['subscribe', (c: HostEngineClient) => c.subscribe('c1'), 'ws_subscribe', { channelId: 'c1' }]
	])('%s sends %s with its arguments', async (_name, run, cmd, args) => {
		const shell = host({ [cmd]: () => null });
		await run(newClient());
		expect(shell.calls).toEqual([{ cmd, args }]);
	});

	it('loadOlder resolves to the host count; sendMessage resolves once the host answered', async () => {
		let enqueued = false;
		host({
			engine_load_older: () => 7,
			engine_enqueue_message: async () => {
				await new Promise((resolve) => setTimeout(resolve, 5));
				enqueued = true;
				return 'cid:1';
			}
		});
		const client = newClient();
		expect(await client.loadOlder('c1', 10, 50)).toBe(7);
		await client.sendMessage('c1', { body: 'x' });
		expect(enqueued).toBe(true);
	});

	it.each([
		['sendMessage', 'engine_enqueue_message', (c: HostEngineClient) => c.sendMessage('c1', { body: 'x' })],
		['retryPending', 'engine_flush', (c: HostEngineClient) => c.retryPending()],
		['loadOlder', 'engine_load_older', (c: HostEngineClient) => c.loadOlder('c1', 1, 50)],
		['markRead', 'engine_mark_read', (c: HostEngineClient) => c.markRead('c1', 1)],
		['trackChannels', 'engine_track_channels', (c: HostEngineClient) => c.trackChannels([])]
	])('%s rejects with the host text', async (_name, cmd, run) => {
		host({
			[cmd]: () => {
				throw 'not connected';
			}
		});
		await expect(run(newClient())).rejects.toThrow('not connected');
	});

	it('fire-and-forget commands swallow the host failures', async () => {
		const unhandled = vi.fn();
		process.on('unhandledRejection', unhandled);
		try {
			const client = newClient();
			host({});
			client.setToken('t');
			client.sendTyping('c1');
			client.editMessage('m1', 'b');
			client.deleteMessage('m1');
			client.subscribe('c1');
			await client.disconnect();
			await new Promise((resolve) => setTimeout(resolve, 10));
			expect(unhandled).not.toHaveBeenCalled();
		} finally {
			process.off('unhandledRejection', unhandled);
		}
	});
});
