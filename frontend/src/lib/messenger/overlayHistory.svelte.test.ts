// The thread and the chat search against a history that behaves as the browser's does (Back is
// reported a task later, and may be asked again before that): whatever a session did before,
// the close button, Escape and a change of the open chat close every overlay, no entry is left
// behind the page's own, and the next Back leaves the page.
import { untrack } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { disconnect } from '../engine/client';
import { createWasmEngine } from '../engine/sharedCore';
import { emptySnapshot } from '../realtime/snapshot';
import { adoptSession, clearSession, type AuthResponse, type StoredSession } from '../session/authSession';
import { ALICE, reachAsBrowser, useFakeServer } from '../testing/fakeServer';
import { fakeWasmEngine, installFakeSockets } from '../testing/fakeWasmEngine';
import type { Overlay } from './overlays';
import { PageState } from './pageState.svelte';

vi.mock('../engine/sharedCore', () => ({ createWasmEngine: vi.fn() }));

const suite = useFakeServer();
const stops: (() => void)[] = [];

beforeEach(() => {
	reachAsBrowser(suite.server);
	installFakeSockets();
	// A thread asked for in a channel that does not hold its root fails with a log line, and opens nothing.
	vi.spyOn(console, 'error').mockImplementation(() => {});
	const engine = fakeWasmEngine(emptySnapshot());
	vi.mocked(createWasmEngine).mockImplementation(async () => engine);
});

afterEach(async () => {
	stops.splice(0).forEach((stop) => stop());
	await disconnect();
	clearSession();
});

/** The browser's session history: a push is seen at once and reported a moment later, each Back is carried out and reported a task later. */
function browserHistory() {
	const entries: Overlay[][] = [[]];
	let index = 0;
	let pending = 0;
	let leftPage = false;
	let page: PageState | null = null;
	const report = (run: () => void) => {
		pending += 1;
		return () => {
			pending -= 1;
			run();
		};
	};
	const back = () =>
		setTimeout(
			report(() => {
				if (index === 0) leftPage = true;
				else page?.overlays.historyMoved(entries[(index -= 1)]);
			})
		);
	return {
		attach: (state: PageState) => (page = state),
		listed: () => entries[index],
		push(overlays: Overlay[]) {
			entries.splice(index + 1, Infinity, overlays);
			index = entries.length - 1;
			queueMicrotask(report(() => page?.overlays.historyMoved(entries[index])));
		},
		back,
		userBack: back,
		/** The entries up to the current one. */
		entries: () => entries.slice(0, index + 1),
		/** Resolves once the page has reacted to what was done and every push and Back asked for has been reported. */
		async settled(): Promise<void> {
			do await new Promise((resolve) => setTimeout(resolve));
			while (pending > 0);
		},
		get leftPage() {
			return leftPage;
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

async function threadOf(session: StoredSession, root: string): Promise<string> {
	const made = await fetch('/workspaces/w-acme/channels/c-general/threads', {
		method: 'POST',
		headers: { authorization: `Bearer ${session.token}`, 'content-type': 'application/json' },
		body: JSON.stringify({ root_message_id: root })
	});
	return ((await made.json()) as { id: string }).id;
}

/** A page signed in on #general whose open chat is followed as the page component follows it. */
async function openPage() {
	const history = browserHistory();
	const state = new PageState(history, () => {});
	history.attach(state);
	stops.push(state.session.followSession());
	stops.push(
		$effect.root(() => {
			$effect(() => {
				const current = state.place.current;
				untrack(() => state.chat.chatOpened(current));
			});
		})
	);
	const session = await signedIn();
	await state.session.resume(session);
	return { state, history, thread: await threadOf(session, 'm-g1') };
}

type Page = Awaited<ReturnType<typeof openPage>>;

const otherChannel = ({ state }: Page) => state.place.channels.find((channel) => channel.id !== state.place.current?.id)!;

/** What a user does in a session, each as the page's components ask for it. */
const STEPS: Record<string, (page: Page) => Promise<unknown> | void> = {
	search: ({ state }) => void (state.overlays.isOpen('chatSearch') || state.search.toggle()),
	hit: ({ state }) => state.navigation.jumpToSearchHit({ message_id: 'm-g2', channel_id: 'c-general', seq: 2 }),
	switcher: (page) => {
		page.state.overlays.open('quickSwitcher');
		page.state.overlays.close('quickSwitcher');
		page.state.navigation.goToChannel(otherChannel(page));
	},
	notification: ({ state, thread }) => state.navigation.openDeepLink({ channelId: thread, messageId: 'm-g1', notificationId: null }),
	reply: ({ state }) => state.thread.reply('m-g1'),
	channel: (page) => page.state.navigation.selectChannel(otherChannel(page))
};

/** The ways a user closes what is open: the close button (Escape calls the same), or another chat. */
const CLOSERS: Record<string, (page: Page) => void> = {
	button: ({ state }) => {
		if (state.overlays.isOpen('thread')) state.overlays.close('thread');
		if (state.overlays.isOpen('chatSearch')) state.overlays.close('chatSearch');
	},
	chat: (page) => page.state.navigation.selectChannel(otherChannel(page))
};

/** A small deterministic generator, so that a failing order can be replayed from its seed. */
function seeded(seed: number): () => number {
	let value = seed;
	return () => {
		value = (value * 1103515245 + 12345) % 2 ** 31;
		return value / 2 ** 31;
	};
}

function orderOf(seed: number): string[] {
	const random = seeded(seed);
	const names = Object.keys(STEPS);
	return Array.from({ length: 7 }, () => names[Math.floor(random() * names.length)]);
}

describe('overlays over a whole session', () => {
	it.each(Array.from({ length: 16 }, (_, seed) => seed + 1))('seed %i: every step leaves the overlays closable', async (seed) => {
		const page = await openPage();
		const { state, history } = page;
		const order = orderOf(seed);
		for (const [at, step] of order.entries()) {
			await STEPS[step](page);
			await history.settled();
			const closer = Object.keys(CLOSERS)[(seed + at) % 2];
			const where = `${order.slice(0, at + 1).join(' → ')}, closed by ${closer}`;
			// Something is open to close: a thread reply, where the open chat has one.
			if (!state.overlays.isOpen('thread') && !state.overlays.isOpen('chatSearch')) await STEPS.reply(page);
			await history.settled();
			CLOSERS[closer](page);
			await history.settled();
			expect([state.overlays.isOpen('thread'), state.thread.rootId, state.overlays.isOpen('chatSearch')], where).toEqual([false, null, false]);
			expect([history.entries(), history.leftPage], where).toEqual([[[]], false]);
		}
		// Nothing is left for a Back to close: the user's first Back leaves the page.
		history.userBack();
		await history.settled();
		expect(history.leftPage, order.join(' → ')).toBe(true);
	});
});
