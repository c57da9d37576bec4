// The chat pane's answers to the list and the composer, against the fake server for its REST
// calls and with the engine client's operations recorded.
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel } from '../api/records';
import * as engine from '../engine/client';
import { dmChannel } from '../messenger/chats';
import { PageState } from '../messenger/pageState.svelte';
import { message, pending } from '../messages/testing';
import { reactions } from '../realtime/reactions';
import { clientState, emptySnapshot, type Message } from '../realtime/snapshot';
import { threads } from '../realtime/threads';
import { adoptSession, clearSession, type AuthResponse } from '../session/authSession';
import { ALICE, reachAsBrowser, useFakeServer } from '../testing/fakeServer';
import { DRAFTS_KEY } from './drafts.svelte';

vi.mock('../engine/client', () => ({
	sendMessage: vi.fn(async () => {}),
	sendTyping: vi.fn(),
	editMessage: vi.fn(),
	deleteMessage: vi.fn(),
	loadOlder: vi.fn(async () => 3),
	trackChannels: vi.fn(async () => {}),
	subscribe: vi.fn(),
	disconnect: vi.fn(async () => {})
}));

const suite = useFakeServer();

const GENERAL: Channel = { id: 'c-general', workspace_id: 'w-acme', name: 'general', kind: 'standard' };
const RANDOM: Channel = { id: 'c-random', workspace_id: 'w-acme', name: 'random', kind: 'standard' };

const noHistory = { listed: () => [], push: () => {}, back: () => {} };

async function opened(chat: Channel = GENERAL, { confirm = (_question: string): boolean => true } = {}) {
	const reply = await fetch('/auth/login', {
		method: 'POST',
		headers: { 'content-type': 'application/json' },
		body: JSON.stringify({ ...ALICE, device: { platform: 'web' } })
	});
	const page = new PageState(noHistory, () => {}, confirm);
	page.place.signedIn(adoptSession((await reply.json()) as AuthResponse));
	page.place.setChannels([GENERAL, RANDOM]);
	page.place.setCurrent(chat);
	const pane = page.chat;
	return { page, pane };
}

function holding(messages: Message[]) {
	clientState.set({ ...emptySnapshot(), messages });
}

async function requests(method: string, path: string) {
	return (await suite.server.requests()).filter((r) => r.method === method && r.path === path);
}

beforeEach(() => {
	vi.clearAllMocks();
	reachAsBrowser(suite.server);
	vi.spyOn(console, 'error').mockImplementation(() => {});
	holding([]);
	reactions.set({});
	threads.set({});
});
afterEach(() => clearSession());

describe('sending', () => {
	it('keeps a reply with its own channel across a switch, and a send there consumes it', async () => {
		const { page, pane } = await opened();
		const quoted = message({ author_id: 'u-bob', body: 'x'.repeat(200) });
		pane.reply(quoted);
		page.place.setCurrent(RANDOM);
		pane.send('elsewhere', []);
		page.place.setCurrent(GENERAL);
		pane.send('answer', ['a-1']);
		pane.send('after', []);
		expect(vi.mocked(engine.sendMessage).mock.calls).toEqual([
			['c-random', { body: 'elsewhere' }],
			['c-general', { body: 'answer', reply_to: { message_id: quoted.id, author_id: 'u-bob', excerpt: `${'x'.repeat(120)}…`, deleted: false }, attachment_ids: ['a-1'] }],
			['c-general', { body: 'after' }]
		]);
	});

	it('replies only to messages the server has, and a cancelled reply is gone', async () => {
		const { pane } = await opened();
		pane.reply(pending());
		expect(pane.replies).toEqual({});
		pane.reply(message());
		pane.cancelReply();
		expect(pane.replies).toEqual({});
	});

	it('sends a sticker as an empty body with its id, and typing for the open chat', async () => {
		const { pane } = await opened();
		pane.sendSticker('s-sun');
		pane.typing();
		expect(engine.sendMessage).toHaveBeenCalledWith('c-general', { body: '', sticker_id: 's-sun' });
		expect(engine.sendTyping).toHaveBeenCalledWith('c-general');
	});

	it('writes every draft back to storage, an emptied one left out', async () => {
		const { page, pane } = await opened();
		pane.setDraft('c-general', 'наполовину');
		pane.setDraft('c-random', 'ещё');
		pane.setDraft('c-random', '');
		expect(JSON.parse(localStorage.getItem(DRAFTS_KEY)!)).toEqual({ 'u-alice': { 'c-general': 'наполовину' } });
		expect(page.chat.drafts).toEqual({ 'c-general': 'наполовину' });
		expect(pane.draftOf('c-random')).toBe('');
	});
});

describe('editing and deleting', () => {
	it('sends nothing for an empty edit and leaves edit mode either way', async () => {
		const { pane } = await opened();
		pane.startEdit('m-g1');
		pane.submitEdit('m-g1', '');
		expect(engine.editMessage).not.toHaveBeenCalled();
		expect(pane.editingId).toBeNull();
		pane.startEdit('m-g1');
		pane.submitEdit('m-g1', 'исправлено');
		expect(engine.editMessage).toHaveBeenCalledWith('m-g1', 'исправлено');
		expect(pane.editingId).toBeNull();
	});

	it('deletes only after the confirmation, and ends editing when it is declined', async () => {
		const answers = [false, true];
		const confirm = vi.fn(() => answers.shift()!);
		const { pane } = await opened(GENERAL, { confirm });
		pane.startEdit('m-g1');
		pane.deleteMessage('m-g1');
		expect(confirm).toHaveBeenCalledWith('Удалить сообщение?');
		expect(engine.deleteMessage).not.toHaveBeenCalled();
		expect(pane.editingId).toBeNull();
		pane.deleteMessage('m-g1');
		expect(engine.deleteMessage).toHaveBeenCalledWith('m-g1');
	});

	it('puts the user’s last editable message of the open chat into edit', async () => {
		const { page, pane } = await opened();
		page.place.setMe({ id: 'u-alice' } as typeof page.place.me);
		const mine = message({ author_id: 'u-alice' });
		holding([mine, message({ author_id: 'u-alice', channel_id: 'c-random' }), pending({ author_id: 'u-alice' })]);
		pane.editLast();
		expect(pane.editingId).toBe(mine.id);
		page.place.setCurrent(RANDOM);
		pane.chatOpened(RANDOM);
		holding([]);
		pane.editLast();
		expect(pane.editingId).toBeNull();
	});
});

describe('older history', () => {
	it('asks before the smallest seq, 50 at a time, and never again once a channel is exhausted', async () => {
		const { page, pane } = await opened();
		holding([message({ seq: 40 }), message({ seq: 12 }), pending(), message({ seq: 30, channel_id: 'c-random' })]);
		vi.mocked(engine.loadOlder).mockResolvedValueOnce(50).mockResolvedValueOnce(0);
		await pane.loadOlder();
		await pane.loadOlder();
		page.place.setCurrent(RANDOM);
		await pane.loadOlder();
		page.place.setCurrent(GENERAL);
		await pane.loadOlder();
		expect(vi.mocked(engine.loadOlder).mock.calls).toEqual([
			['c-general', 12, 50],
			['c-general', 12, 50],
			['c-random', 30, 50]
		]);
	});

	it('asks nothing for a chat of unsent messages only, and logs a failure without rejecting', async () => {
		const { pane } = await opened();
		holding([pending(), pending()]);
		await pane.loadOlder();
		expect(engine.loadOlder).not.toHaveBeenCalled();
		holding([message({ seq: 5 })]);
		vi.mocked(engine.loadOlder).mockRejectedValueOnce(new Error('offline'));
		await expect(pane.loadOlder()).resolves.toBeUndefined();
		expect(console.error).toHaveBeenCalledWith('loading older messages failed', expect.any(Error));
		// A failure does not exhaust the channel.
		await pane.loadOlder();
		expect(engine.loadOlder).toHaveBeenCalledTimes(2);
	});
});

describe('pins and reactions', () => {
	it('pins, unpins the pinned message, and changes nothing when the server refuses', async () => {
		const { page, pane } = await opened();
		await pane.togglePin('m-g1');
		expect(page.place.current).toMatchObject({ id: 'c-general', pinned_message_id: 'm-g1' });
		expect(page.place.channels[0].pinned_message_id).toBe('m-g1');
		await pane.togglePin('m-g1');
		expect(page.place.current).toMatchObject({ pinned_message_id: null });
		expect((await requests('PUT', '/channels/c-general/pin')).map((r) => JSON.parse(r.body))).toEqual([
			{ message_id: 'm-g1' },
			{ message_id: null }
		]);
		await suite.server.forceNext({ method: 'PUT', path: '/channels/c-general/pin', status: 403 });
		await pane.togglePin('m-g2');
		expect(page.place.current).toMatchObject({ pinned_message_id: null });
		expect(page.place.channels[0].pinned_message_id).toBeNull();
	});

	it('posts a reaction and leaves the store to the reaction frame', async () => {
		const { pane } = await opened();
		pane.react('m-g1', '👍');
		await vi.waitFor(async () => expect(await requests('POST', '/channels/c-general/messages/m-g1/reactions')).toHaveLength(1));
		const [posted] = await requests('POST', '/channels/c-general/messages/m-g1/reactions');
		expect(JSON.parse(posted.body)).toEqual({ emoji: '👍' });
		expect(get(reactions)).toEqual({});
	});

	it('loads reactions, and threads for a workspace channel, each time another chat opens', async () => {
		const { page, pane } = await opened();
		page.place.setDms([]);
		pane.chatOpened(GENERAL);
		pane.chatOpened(GENERAL);
		const dm = dmChannel({ channel_id: 'd-alice-bob' } as Parameters<typeof dmChannel>[0]);
		pane.chatOpened(dm);
		await vi.waitFor(async () => expect(await requests('GET', '/channels/d-alice-bob/reactions')).toHaveLength(1));
		expect(await requests('GET', '/channels/c-general/reactions')).toHaveLength(1);
		expect(await requests('GET', '/workspaces/w-acme/channels/c-general/threads')).toHaveLength(1);
		expect((await suite.server.requests()).filter((r) => r.path.endsWith('/threads'))).toHaveLength(1);
	});

	it('ends editing and closes the thread and the search when the chat changes', async () => {
		const { page, pane } = await opened();
		pane.chatOpened(GENERAL);
		pane.startEdit('m-g1');
		expect(await page.thread.open('m-g1')).toBe(true);
		page.overlays.open('chatSearch');
		pane.chatOpened(GENERAL);
		expect(pane.editingId).toBe('m-g1');
		pane.chatOpened(RANDOM);
		expect(pane.editingId).toBeNull();
		expect(page.thread.channelId).toBeNull();
		expect(page.overlays.isOpen('chatSearch')).toBe(false);
	});
});
