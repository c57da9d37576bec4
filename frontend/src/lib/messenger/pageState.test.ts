// The page's operations in browser mode against the fake server, with a double of the
// WebAssembly engine (the browser build of the core is not bundled yet).
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Workspace } from '../api/records';
import { disconnect } from '../engine/client';
import { createWasmEngine } from '../engine/sharedCore';
import { prepareTimeFormats } from '../format/time';
import { notifications, setNotifications, type NotificationItem } from '../realtime/notifications';
import { emptySnapshot, type Message } from '../realtime/snapshot';
import { adoptSession, clearSession, type AuthResponse, type StoredSession } from '../session/authSession';
import { ALICE, reachAsBrowser, useFakeServer } from '../testing/fakeServer';
import { fakeWasmEngine, installFakeSockets, type FakeWasmEngine } from '../testing/fakeWasmEngine';
import type { Overlay } from './overlays';
import { PageState } from './pageState.svelte';

vi.mock('../engine/sharedCore', () => ({ createWasmEngine: vi.fn() }));
vi.mock('../format/time', async (original) => ({ ...(await original<typeof import('../format/time')>()), prepareTimeFormats: vi.fn() }));

const suite = useFakeServer();
let engine: FakeWasmEngine;
let sockets: ReturnType<typeof installFakeSockets>;

beforeEach(() => {
	reachAsBrowser(suite.server);
	sockets = installFakeSockets();
	engine = fakeWasmEngine(emptySnapshot());
	vi.mocked(createWasmEngine).mockImplementation(async () => engine);
});

const stops: (() => void)[] = [];

afterEach(async () => {
	stops.splice(0).forEach((stop) => stop());
	await disconnect();
	clearSession();
});

/** History entries as the router keeps them; Back reports the entry it lands on a moment later. */
function fakeHistory() {
	const entries: Overlay[][] = [[]];
	let index = 0;
	let page: PageState | null = null;
	return {
		attach: (state: PageState) => (page = state),
		listed: () => entries[index],
		push(overlays: Overlay[]) {
			entries.splice(index + 1, Infinity, overlays);
			index = entries.length - 1;
		},
		back() {
			index -= 1;
			queueMicrotask(() => page?.overlays.historyMoved(entries[index]));
		}
	};
}

async function signedIn(): Promise<StoredSession> {
	const reply = await fetch('/auth/login', {
		method: 'POST',
		headers: { 'content-type': 'application/json' },
		body: JSON.stringify({ ...ALICE, device: { platform: 'web' } })
	});
	return adoptSession((await reply.json()) as AuthResponse);
}

function newPage() {
	const history = fakeHistory();
	const signedOut = vi.fn();
	const state = new PageState(history, signedOut);
	history.attach(state);
	stops.push(state.session.followSession());
	return { state, history, signedOut };
}

function storePlace(place: Record<string, string | undefined>) {
	for (const [key, value] of Object.entries(place)) if (value !== undefined) localStorage.setItem(`quelt.${key}`, value);
}

const hydrated = () =>
	(JSON.parse(String(vi.mocked(engine.hydrateChannels).mock.calls.at(-1)?.[0])) as { id: string }[]).map((c) => c.id);

async function requests(method: string, path: string) {
	return (await suite.server.requests()).filter((r) => r.method === method && r.path === path);
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 50));

describe('resumeSession', () => {
	it('returns to the stored channel and conversation and connects the engine with both lists', async () => {
		storePlace({ ws: 'w-acme', channel: 'c-random', dm: 'd-alice-bob', view: 'ws' });
		const { state } = newPage();
		await state.session.resume(await signedIn());
		expect(state.place.view).toBe('ws');
		expect(state.place.workspace?.id).toBe('w-acme');
		expect(state.place.current?.id).toBe('c-random');
		expect(state.place.lastChannelId).toBe('c-random');
		expect(state.place.lastDmId).toBe('d-alice-bob');
		expect(state.place.me?.username).toBe('alice');
		expect(state.place.members.map((m) => m.username)).toEqual(['alice', 'bob']);
		expect(state.place.roles.map((r) => r.name)).toEqual(['devs']);
		expect(hydrated()).toEqual(['c-general', 'c-random', 'c-private', 'c-news', 'd-alice-bob']);
		expect(state.session.restoreFailed).toBe(false);
		expect(state.place.loadingWorkspace).toBe(false);
	});

	it.each([
		['a resume', (state: PageState, session: StoredSession) => state.session.resume(session)],
		['a sign-in', (state: PageState, session: StoredSession) => state.session.completeSignIn(session)]
	])('makes the time formats while %s waits for its first sync', async (_, start) => {
		const { state } = newPage();
		const session = await signedIn();
		vi.mocked(prepareTimeFormats).mockClear();
		await start(state, session);
		expect(prepareTimeFormats).toHaveBeenCalledOnce();
	});

	it('asks for the lists at once: workspaces, conversations and profile, then channels, members and roles', async () => {
		storePlace({ ws: 'w-acme', channel: 'c-random', view: 'ws' });
		const session = await signedIn();
		const reachServer = globalThis.fetch;
		const inFlight = new Set<string>();
		const alongside = new Map<string, string[]>();
		vi.stubGlobal('fetch', async (path: string, init?: RequestInit) => {
			alongside.set(path, [...inFlight]);
			inFlight.add(path);
			try {
				// Each reply takes a while, as over a network.
				await new Promise((resolve) => setTimeout(resolve, 20));
				return await reachServer(path, init);
			} finally {
				inFlight.delete(path);
			}
		});
		const { state } = newPage();
		await state.session.resume(session);
		expect(state.place.current?.id).toBe('c-random');
		expect(alongside.get('/users/me')).toEqual(expect.arrayContaining(['/workspaces', '/dms']));
		expect(alongside.get('/workspaces/w-acme/roles')).toEqual(
			expect.arrayContaining(['/workspaces/w-acme/channels', '/workspaces/w-acme/members'])
		);
	});

	it.each([
		{
			name: 'a vanished conversation in the "dms" view opens the first one',
			stored: { view: 'dms', dm: 'd-gone', ws: 'w-acme' },
			forced: [],
			expected: { view: 'dms', current: 'd-alice-bob', workspace: 'w-acme', engine: 5 }
		},
		{
			name: 'no conversation at all leaves the conversation pane empty',
			stored: { view: 'dms', dm: 'd-gone' },
			forced: [{ path: '/dms', body: [] }],
			expected: { view: 'dms', current: null, workspace: 'w-acme', engine: 4 }
		},
		{
			name: 'a stored channel of another workspace leaves the first channel open',
			stored: { ws: 'w-gone', channel: 'c-elsewhere', view: 'ws' },
			forced: [],
			expected: { view: 'ws', current: 'c-general', workspace: 'w-acme', engine: 5 }
		},
		{
			name: 'without workspaces the conversations show, the engine connected with them',
			stored: { ws: 'w-acme', view: 'ws' },
			forced: [{ path: '/workspaces', body: [] }],
			expected: { view: 'dms', current: 'd-alice-bob', workspace: null, engine: 1 }
		}
	])('$name', async ({ stored, forced, expected }) => {
		storePlace(stored);
		for (const rule of forced) await suite.server.forceNext({ method: 'GET', status: 200, ...rule });
		const { state } = newPage();
		await state.session.resume(await signedIn());
		expect({
			view: state.place.view,
			current: state.place.current?.id ?? null,
			workspace: state.place.workspace?.id ?? null,
			engine: hydrated().length
		}).toEqual(expected);
	});

	it('keeps what loaded after a failure and tries again once the browser is back online', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		await suite.server.forceNext({ method: 'GET', path: '/dms', status: 500 });
		const { state } = newPage();
		await state.session.resume(await signedIn());
		expect(state.session.restoreFailed).toBe(true);
		expect(state.session.failure).toMatch(/500/);
		expect(state.place.workspaces.map((w) => w.id)).toEqual(['w-acme']);
		expect(error).toHaveBeenCalledWith('restoring the session failed', expect.anything());

		await state.session.cameOnline();
		expect(state.session.restoreFailed).toBe(false);
		expect(state.session.failure).toBeNull();
		expect(state.place.current?.id).toBe('c-general');
		expect(state.place.dms).toHaveLength(1);
	});

	it('keeps the text of an engine that cannot open its store, for the resume and for a sign-in', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		vi.mocked(createWasmEngine).mockRejectedValue(new Error('storage error: file is not a database'));
		const { state } = newPage();
		await state.session.resume(await signedIn());
		expect(state.session.restoreFailed).toBe(true);
		expect(state.session.failure).toBe('storage error: file is not a database');

		const { state: fresh } = newPage();
		await fresh.session.completeSignIn(await signedIn());
		expect(fresh.session.failure).toBe('storage error: file is not a database');

		vi.mocked(createWasmEngine).mockImplementation(async () => engine);
		await fresh.session.completeSignIn(await signedIn());
		expect(fresh.session.failure).toBeNull();
	});

	it('signs out when the session turns out to be over', async () => {
		storePlace({ ws: 'w-acme', view: 'dms' });
		// The renewal finds no session either (a browser's renewal needs the cookie).
		await suite.server.forceNext({ method: 'GET', path: '/workspaces', status: 401 });
		const { state, signedOut } = newPage();
		await state.session.resume(await signedIn());
		expect(signedOut).toHaveBeenCalledOnce();
		expect(state.place.session).toBeNull();
		expect(localStorage.getItem('quelt.view')).toBeNull();
		expect(localStorage.getItem('quelt.ws')).toBeNull();
	});
});

describe('navigation', () => {
	it('opens a thread from a deep link: the parent channel, then the thread, focused on its root', async () => {
		const session = await signedIn();
		const made = await fetch('/workspaces/w-acme/channels/c-general/threads', {
			method: 'POST',
			headers: { authorization: `Bearer ${session.token}`, 'content-type': 'application/json' },
			body: JSON.stringify({ root_message_id: 'm-g1' })
		});
		const thread = (await made.json()) as { id: string };
		const { state, history } = newPage();
		await state.session.resume(session);
		state.navigation.showDms();

		await state.navigation.openDeepLink({ channelId: thread.id, messageId: 'm-whatever', notificationId: null });
		expect(state.place.view).toBe('ws');
		expect(state.place.current?.id).toBe('c-general');
		expect(state.thread.channelId).toBe(thread.id);
		expect(state.thread.rootId).toBe('m-g1');
		expect(state.navigation.focusMessageId).toBe('m-g1');
		expect(history.listed()).toEqual(['thread']);
		expect(hydrated()).toEqual([thread.id]);
	});

	it('reloads the conversations for one it does not know yet and has the engine follow it', async () => {
		await suite.server.forceNext({ method: 'GET', path: '/dms', status: 200, body: [] });
		const { state } = newPage();
		await state.session.resume(await signedIn());
		expect(state.place.dms).toEqual([]);

		await state.navigation.openDeepLink({ channelId: 'd-alice-bob', messageId: 'm-d1', notificationId: null });
		expect(state.place.view).toBe('dms');
		expect(state.place.current).toEqual({ id: 'd-alice-bob', workspace_id: '', name: '', kind: 'dm' });
		expect(state.place.lastDmId).toBe('d-alice-bob');
		expect(state.navigation.focusMessageId).toBe('m-d1');
		expect(hydrated()).toEqual(['d-alice-bob']);
	});

	it('marks the notification of a deep link read, and stays put when the channel cannot be found', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const { state } = newPage();
		await state.session.resume(await signedIn());
		state.navigation.selectChannel(state.place.channels[1]);
		setNotifications({ items: [{ id: 'n-1', channel_id: 'c-nowhere', read_at: null } as NotificationItem], unread: 1 });

		await state.navigation.openDeepLink({ channelId: 'c-nowhere', messageId: 'm-1', notificationId: 'n-1' });
		expect(get(notifications).unread).toBe(0);
		expect(state.place.current?.id).toBe('c-random');
		expect(state.navigation.focusMessageId).toBeNull();
		expect(error).toHaveBeenCalledWith('opening a channel by id failed', expect.objectContaining({ message: expect.stringMatching(/^404: /) }));
		expect(warn).toHaveBeenCalledWith('deep link: the channel could not be opened', 'c-nowhere');
		await settle();
		expect((await requests('POST', '/notifications/read')).map((r) => JSON.parse(r.body))).toEqual([{ ids: ['n-1'] }]);
	});

	it('a thread whose parent is named a thread again fails instead of going round', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const { state } = newPage();
		await state.session.resume(await signedIn());
		await suite.server.forceNext({
			method: 'GET',
			path: '/channels/*',
			status: 200,
			times: 5,
			body: { kind: 'thread', workspace_id: 'w-acme', parent_channel_id: 't-loop', root_message_id: 'm-g1' }
		});
		await state.navigation.openDeepLink({ channelId: 't-loop', messageId: null, notificationId: null });
		expect(state.thread.channelId).toBeNull();
		expect((await requests('GET', '/channels/t-loop/locate')).length).toBe(2);
	});

	it('focuses a search hit again on a second jump, loading the history around it when missing', async () => {
		const { state } = newPage();
		await state.session.resume(await signedIn());
		const hit = { message_id: 'm-g2', channel_id: 'c-general', seq: 2 };
		await state.navigation.jumpToSearchHit(hit);
		expect(state.navigation.focusMessageId).toBe('m-g2');
		expect(state.search.activeHit).toBe('m-g2');
		expect(engine.calls).toContain('loadOlder c-general 27 50');

		const focus = vi.spyOn(state.navigation as unknown as { focus(id: string | null): void }, 'focus');
		await state.navigation.jumpToSearchHit(hit);
		expect(focus.mock.calls).toEqual([[null], ['m-g2']]);
		expect(state.navigation.focusMessageId).toBe('m-g2');
	});
});

describe('overlapping workspace loads', () => {
	it('drops the answer of the older load', async () => {
		const { state } = newPage();
		const session = await signedIn();
		await state.session.resume(session);
		const created = await fetch('/workspaces', {
			method: 'POST',
			headers: { authorization: `Bearer ${session.token}`, 'content-type': 'application/json' },
			body: JSON.stringify({ name: 'Beta', slug: 'beta', color: '#123456', invites: [] })
		});
		const beta = (await created.json()) as Workspace;
		const acme = state.place.workspace!;

		// The first answer is held back until the second load has finished.
		let release = () => {};
		const held = new Promise<void>((resolve) => (release = resolve));
		const realFetch = globalThis.fetch;
		vi.stubGlobal('fetch', async (path: string, init?: RequestInit) => {
			const reply = realFetch(path, init);
			if (path === '/workspaces/w-acme/channels') await held;
			return reply;
		});
		const older = state.navigation.openWorkspace(acme);
		const newer = state.navigation.openWorkspace(beta);
		expect(await newer).toBe(true);
		release();
		expect(await older).toBe(false);

		expect(state.place.workspace?.id).toBe(beta.id);
		expect(state.place.channels.map((c) => c.name)).toEqual(['general']);
		expect(state.place.current?.workspace_id).toBe(beta.id);
		expect(state.place.loadingWorkspace).toBe(false);
		expect(hydrated()).toEqual([state.place.current!.id, 'd-alice-bob']);
	});
});

describe('reading the open chat', () => {
	const unreadOf = (channel_id: string) => ({ id: `n-${channel_id}`, channel_id, read_at: null }) as NotificationItem;

	it('marks the notifications and the messages of the open chat read only while the page is visible', async () => {
		const { state } = newPage();
		await state.session.resume(await signedIn());
		// The notification list that the engine connect loads has arrived.
		await settle();
		const snapshot = {
			...emptySnapshot(),
			unread: { 'c-general': 2 },
			messages: [
				{ channel_id: 'c-general', seq: 4 },
				{ channel_id: 'c-general', seq: 7 },
				{ channel_id: 'c-random', seq: 9 }
			] as Message[]
		};
		setNotifications({ items: [unreadOf('c-general'), unreadOf('c-random')], unread: 5 });

		state.session.visibilityChanged(false);
		state.reading.readNotificationsOfOpenChat(get(notifications).items);
		state.reading.readMessagesOfOpenChat(snapshot);
		await settle();
		expect(await requests('POST', '/notifications/read')).toEqual([]);
		expect(engine.calls.filter((call) => call.startsWith('markRead'))).toEqual([]);

		state.session.visibilityChanged(true);
		state.reading.readNotificationsOfOpenChat(get(notifications).items);
		state.reading.readMessagesOfOpenChat(snapshot);
		await settle();
		expect((await requests('POST', '/notifications/read')).map((r) => JSON.parse(r.body))).toEqual([
			{ channel_id: 'c-general' }
		]);
		expect(engine.calls.filter((call) => call.startsWith('markRead'))).toEqual(['markRead c-general 7']);
		// The server's count replaces the local one (it holds no notifications in this seed).
		expect(get(notifications).unread).toBe(0);
		expect(get(notifications).items.map((item) => !!item.read_at)).toEqual([true, false]);
	});

	it('leaves a chat without unread messages alone', async () => {
		const { state } = newPage();
		await state.session.resume(await signedIn());
		state.reading.readMessagesOfOpenChat({ ...emptySnapshot(), messages: [{ channel_id: 'c-general', seq: 3 } as Message] });
		expect(engine.calls.filter((call) => call.startsWith('markRead'))).toEqual([]);
	});
});

describe('channel settings', () => {
	it('pins and mutes on the server, and the list comes back that way', async () => {
		const session = await signedIn();
		const { state } = newPage();
		await state.session.resume(session);
		const general = state.place.channels[0];
		await state.channelSettings.togglePin(general);
		await state.channelSettings.toggleMute(state.place.channels[0]);
		expect(state.place.channels[0]).toMatchObject({ id: 'c-general', pinned: true, muted: true });
		expect(Date.parse(state.place.channels[0].pinned_at!)).toBeGreaterThan(Date.now() - 60_000);
		expect(state.place.current).toMatchObject({ id: 'c-general', muted: true });

		const settings = await requests('PUT', '/channels/c-general/settings');
		expect(settings.map((r) => JSON.parse(r.body))).toEqual([{ pinned: true }, { muted: true }]);
		const fresh = newPage().state;
		await fresh.session.resume(session);
		expect(fresh.place.channels[0]).toMatchObject({ id: 'c-general', pinned: true, muted: true });

		await state.channelSettings.togglePin(state.place.channels[0]);
		expect(state.place.channels[0]).toMatchObject({ pinned: false, pinned_at: null });
	});

	it('changes nothing when the server refuses', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const { state } = newPage();
		await state.session.resume(await signedIn());
		const before = JSON.parse(JSON.stringify(state.place.channels));
		await suite.server.forceNext({ method: 'PUT', path: '/channels/c-random/settings', status: 500, times: 2 });
		await state.channelSettings.togglePin(state.place.channels[1]);
		await state.channelSettings.toggleMute(state.place.channels[1]);
		expect(JSON.parse(JSON.stringify(state.place.channels))).toEqual(before);
	});
});

describe('overlays', () => {
	it('Back closes the search before the drawer', async () => {
		const { state, history } = newPage();
		await state.session.resume(await signedIn());
		state.overlays.open('drawer');
		expect(state.search.toggle()).toBe(true);
		expect(history.listed()).toEqual(['drawer', 'search']);

		history.back();
		await settle();
		expect([state.overlays.isOpen('chatSearch'), state.overlays.isOpen('drawer')]).toEqual([false, true]);
		history.back();
		await settle();
		expect(state.overlays.isOpen('drawer')).toBe(false);
	});

	it('a thread and the chat search replace each other, and Back then closes the one left open', async () => {
		const { state, history } = newPage();
		await state.session.resume(await signedIn());
		expect(state.search.toggle()).toBe(true);
		expect(await state.thread.open('m-g1')).toBe(true);
		expect([state.overlays.isOpen('chatSearch'), state.thread.rootId, history.listed()]).toEqual([false, 'm-g1', ['thread']]);

		expect(state.search.toggle()).toBe(true);
		await settle();
		expect([state.overlays.isOpen('chatSearch'), state.thread.rootId, history.listed()]).toEqual([true, null, ['search']]);
		history.back();
		await settle();
		expect([state.overlays.isOpen('chatSearch'), history.listed()]).toEqual([false, []]);
	});

	it('Ctrl+F closes the search through its Back entry, so that no dead entry swallows a later close', async () => {
		const { state, history } = newPage();
		await state.session.resume(await signedIn());
		state.search.toggle();
		state.search.toggle();
		await vi.waitFor(() => expect(state.overlays.isOpen('chatSearch')).toBe(false));
		expect(history.listed()).toEqual([]);

		state.search.toggle();
		state.overlays.close('chatSearch');
		await vi.waitFor(() => expect(state.overlays.isOpen('chatSearch')).toBe(false));
		expect(history.listed()).toEqual([]);
	});

	it('choosing a channel closes the drawer through history; the chat search needs an open chat', async () => {
		const { state, history } = newPage();
		await state.session.resume(await signedIn());
		state.overlays.open('drawer');
		state.navigation.selectChannel(state.place.channels[1]);
		await settle();
		expect(state.overlays.isOpen('drawer')).toBe(false);
		expect(history.listed()).toEqual([]);

		state.place.setCurrent(null);
		expect(state.search.toggle()).toBe(false);
		expect(state.overlays.isOpen('chatSearch')).toBe(false);
	});
});

describe('the account menu', () => {
	it('changes the presence and clears the status on the server, taking the profile it answers', async () => {
		const { state } = newPage();
		await state.session.resume(await signedIn());
		state.overlays.open('accountMenu');
		await state.account.setPresenceMode('dnd');
		expect(state.place.me?.presence_mode).toBe('dnd');
		await state.account.clearStatus();
		const patches = await requests('PATCH', '/users/me');
		expect(patches.map((r) => JSON.parse(r.body))).toEqual([{ presence_mode: 'dnd' }, { clear_status: true }]);

		state.account.openFromMenu('sessions');
		expect([state.overlays.isOpen('accountMenu'), state.overlays.isOpen('sessions')]).toEqual([false, true]);
		state.account.profileSaved({ ...state.place.me!, has_avatar: true }, true);
		expect(state.place.authors['u-alice']).toMatchObject({ has_avatar: true, avatar_version: 1 });
	});
});

describe('signOutPage', () => {
	it("keeps the account's drafts when its session ends on its own and removes them when the user signs out", async () => {
		const { state } = newPage();
		await state.session.resume(await signedIn());
		state.chat.setDraft('c-general', 'наполовину');
		state.session.sessionEnded();
		expect(JSON.parse(localStorage.getItem('quelt.drafts')!)).toEqual({ 'u-alice': { 'c-general': 'наполовину' } });

		await state.session.resume(await signedIn());
		expect(state.chat.drafts).toEqual({ 'c-general': 'наполовину' });
		state.session.signOut();
		expect(JSON.parse(localStorage.getItem('quelt.drafts')!)).toEqual({});
	});

	it('forgets the place, stops the engine and empties the page', async () => {
		const { state, signedOut } = newPage();
		await state.session.resume(await signedIn());
		storePlace({ ws: 'w-acme', channel: 'c-general', dm: 'd-alice-bob', view: 'ws', drafts: '{}' });
		state.overlays.open('accountMenu');
		state.session.signOut();
		expect(Object.keys(localStorage).sort()).toEqual(['quelt.drafts']);
		expect(sockets.made.length).toBeGreaterThan(0);
		expect(sockets.made.every((socket) => socket.readyState === sockets.CLOSED)).toBe(true);
		expect(state.place.session).toBeNull();
		expect([state.place.workspaces, state.place.channels, state.place.dms, state.place.members, state.place.roles]).toEqual([[], [], [], [], []]);
		expect([state.place.workspace, state.place.current, state.place.me, state.overlays.isOpen('accountMenu')]).toEqual([null, null, null, false]);
		expect(signedOut).toHaveBeenCalledOnce();
		await settle();
		expect(await requests('POST', '/auth/logout')).toHaveLength(1);
	});

	it('withdraws the push token with the session it had', async () => {
		const { state } = newPage();
		const session = await signedIn();
		await state.session.resume(session);
		localStorage.setItem('quelt.push.token', 'push-1');
		state.session.signOut();
		await settle();
		const withdrawn = await requests('DELETE', '/notifications/devices');
		expect(withdrawn.map((r) => [JSON.parse(r.body), r.headers.authorization])).toEqual([[{ token: 'push-1' }, `Bearer ${session.token}`]]);
	});
});

describe('startConversation', () => {
	it('opens the conversation the server gives, following a new one with the engine', async () => {
		const { state } = newPage();
		await state.session.resume(await signedIn());
		const connects = () => engine.calls.filter((call) => call.startsWith('hydrateChannels')).length;
		const before = connects();
		await state.navigation.startConversation('bob');
		expect([state.place.view, state.place.current?.id, connects()]).toEqual(['dms', 'd-alice-bob', before]);

		// A conversation the page does not know yet is added and the engine reconnected with it.
		state.place.setDms([]);
		state.place.setView('ws');
		await state.navigation.startConversation('bob');
		expect((await requests('POST', '/dms')).map((r) => JSON.parse(r.body))).toEqual([{ username: 'bob' }, { username: 'bob' }]);
		expect([state.place.view, state.place.current?.id, state.place.dms.length, connects()]).toEqual(['dms', 'd-alice-bob', 1, before + 1]);
	});

	it('alerts an unknown username as not found, and any other refusal as it reads', async () => {
		const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
		const { state } = newPage();
		await state.session.resume(await signedIn());
		await state.navigation.startConversation('nobody');
		suite.server.forceNext({ method: 'POST', path: '/dms', status: 429, body: 'slow down' });
		await state.navigation.startConversation('bob');
		expect(alert.mock.calls).toEqual([['@nobody не найден'], ['429: "slow down"']]);
		expect(state.place.view).toBe('ws');
	});
});
