// The pane as the page mounts it: headers, the pinned banner, and list requests reaching the
// pane's answers (REST to the fake server, engine operations recorded).
import { fireEvent, render, screen, within } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel, Conversation } from '../api/records';
import * as engine from '../engine/client';
import { dmChannel } from '../messenger/chats';
import { pageContext, PageState } from '../messenger/pageState.svelte';
import { message } from '../messages/testing';
import { clientState, emptySnapshot, type Message } from '../realtime/snapshot';
import { typing } from '../realtime/typing';
import { adoptSession, clearSession, type AuthResponse } from '../session/authSession';
import { ALICE, reachAsBrowser, useFakeServer } from '../testing/fakeServer';
import ChatPane from './ChatPane.svelte';

vi.mock('../engine/client', () => ({
	editMessage: vi.fn(),
	deleteMessage: vi.fn(),
	sendMessage: vi.fn(async () => {}),
	sendTyping: vi.fn(),
	disconnect: vi.fn(async () => {})
}));

const suite = useFakeServer();

const GENERAL: Channel = { id: 'c-general', workspace_id: 'w-acme', name: 'general', kind: 'standard' };
const BOB: Conversation = {
	channel_id: 'd-alice-bob',
	created_at: '2026-01-01T00:00:00Z',
	other: { user_id: 'u-bob', username: 'bob', first_name: 'Bob', last_name: 'Brown', has_avatar: false, presence_mode: 'online', last_seen_at: null },
	common_workspaces: []
};

async function show(current: PageState['place']['current'], messages: Message[], confirm = () => true) {
	const reply = await fetch('/auth/login', {
		method: 'POST',
		headers: { 'content-type': 'application/json' },
		body: JSON.stringify({ ...ALICE, device: { platform: 'web' } })
	});
	const page = new PageState({ listed: () => [], push: () => {}, back: () => {} }, () => {}, confirm);
	page.place.signedIn(adoptSession((await reply.json()) as AuthResponse));
	page.place.setMe({ id: 'u-alice', username: 'alice', first_name: 'Alice', last_name: 'Adams' } as PageState['place']['me']);
	page.place.setChannels(current && current.kind !== 'dm' ? [current] : []);
	page.place.setDms([BOB]);
	const member = (user_id: string, username: string) => ({ user_id, username, first_name: '', last_name: '', has_avatar: false });
	page.place.setMembers([member('u-bob', 'bob'), member('u-alice', 'alice')] as PageState['place']['members']);
	page.place.setCurrent(current);
	clientState.set({ ...emptySnapshot(), messages, online_users: ['u-bob'] });
	const chat = page.chat;
	const view = render(ChatPane, { props: {}, context: pageContext(page) });
	return { ...view, page, chat };
}

async function requests(method: string, path: string) {
	return (await suite.server.requests()).filter((r) => r.method === method && r.path === path);
}

beforeEach(() => {
	vi.clearAllMocks();
	reachAsBrowser(suite.server);
	vi.stubGlobal('ResizeObserver', class { observe() {} unobserve() {} disconnect() {} });
	Element.prototype.scrollIntoView = vi.fn();
});
afterEach(() => {
	typing.set({});
	localStorage.clear();
	document.body.replaceChildren();
	clearSession();
});

describe('ChatPane headers', () => {
	it('heads a channel with its name, the search and the members chip', async () => {
		const { page } = await show(GENERAL, []);
		const header = within(screen.getByRole('banner'));
		expect(header.getByRole('heading').textContent).toBe('#general');
		expect(header.getByTitle('Поиск в этом чате (Ctrl+F)').getAttribute('aria-label')).toBe('Поиск в этом чате');
		const members = header.getByTitle('Участники канала');
		expect(members.textContent!.trim()).toBe('2');
		await fireEvent.click(members);
		expect(page.overlays.isOpen('members')).toBe(true);
		expect(screen.getByText('Это начало #general')).toBeTruthy();
	});

	it('marks a broadcast channel', async () => {
		await show({ ...GENERAL, kind: 'broadcast', name: 'news' }, []);
		const heading = within(screen.getByRole('banner')).getByRole('heading');
		expect(heading.textContent!.replace(/\s+/g, ' ').trim()).toBe('news BROADCAST');
	});

	it('heads a conversation with the peer, the presence line and the search, and no pin or thread controls', async () => {
		const m = message({ channel_id: 'd-alice-bob', author_id: 'u-bob' });
		const { container } = await show(dmChannel(BOB), [m]);
		const header = within(screen.getByRole('banner'));
		expect(header.getByRole('heading').textContent).toBe('Bob Brown');
		expect(header.getByText('в сети')).toBeTruthy();
		expect(header.getByTitle('Поиск в этом чате (Ctrl+F)')).toBeTruthy();
		const row = container.querySelector<HTMLElement>(`[data-mid="${m.id}"]`)!;
		await fireEvent.pointerEnter(row);
		expect(within(row).queryByTitle('Закрепить в канале')).toBeNull();
		expect(within(row).queryByTitle('Ответить в треде')).toBeNull();
		expect(within(row).getByTitle('Ответить')).toBeTruthy();
	});
});

describe('ChatPane requests', () => {
	it('shows the pinned message, or a note when it is older than the loaded history, and unpins it', async () => {
		const held = message({ body: 'Правила канала' });
		const { page } = await show({ ...GENERAL, pinned_message_id: held.id }, [held]);
		expect(screen.getByText('Закреплено:')).toBeTruthy();
		expect(screen.getByText('Правила канала', { selector: '.pinned .text' })).toBeTruthy();
		page.place.setCurrent({ ...GENERAL, pinned_message_id: 'm-old' });
		await vi.waitFor(() => expect(screen.getByText('сообщение вне локальной истории')).toBeTruthy());
		await fireEvent.click(screen.getByTitle('Открепить'));
		await vi.waitFor(() => expect(screen.queryByText('Закреплено:')).toBeNull());
		const [unpin] = await requests('PUT', '/channels/c-general/pin');
		expect(JSON.parse(unpin.body)).toEqual({ message_id: null });
	});

	it('asks before deleting an emptied edit; declining keeps the message and ends editing', async () => {
		const own = message({ author_id: 'u-alice', body: 'текст' });
		const confirm = vi.fn(() => false);
		const { container } = await show(GENERAL, [own], confirm);
		const row = () => container.querySelector<HTMLElement>(`[data-mid="${own.id}"]`)!;
		await fireEvent.pointerEnter(row());
		await fireEvent.click(within(row()).getByTitle('Изменить'));
		const editor = row().querySelector('textarea')!;
		await fireEvent.input(editor, { target: { value: '' } });
		await fireEvent.keyDown(editor, { key: 'Enter' });
		expect(confirm).toHaveBeenCalledWith('Удалить сообщение?');
		expect(engine.deleteMessage).not.toHaveBeenCalled();
		await vi.waitFor(() => expect(row().querySelector('textarea')).toBeNull());
		expect(row().textContent).toContain('текст');
	});
});

describe('ChatPane composer', () => {
	const composerText = () => screen.getByPlaceholderText<HTMLTextAreaElement>('Сообщение…');

	it('sends the typed text with the reply being prepared, then drops the reply and the draft', async () => {
		const theirs = message({ author_id: 'u-bob', body: 'вопрос' });
		const { container, chat } = await show(GENERAL, [theirs]);
		const row = container.querySelector<HTMLElement>(`[data-mid="${theirs.id}"]`)!;
		await fireEvent.pointerEnter(row);
		await fireEvent.click(within(row).getByTitle('Ответить'));
		expect(screen.getByText('вопрос', { selector: '.reply .excerpt' })).toBeTruthy();
		await fireEvent.input(composerText(), { target: { value: 'ответ' } });
		expect(JSON.parse(localStorage.getItem('quelt.drafts')!)).toEqual({ 'u-alice': { 'c-general': 'ответ' } });
		await fireEvent.keyDown(composerText(), { key: 'Enter' });
		expect(engine.sendMessage).toHaveBeenCalledWith('c-general', {
			body: 'ответ',
			reply_to: { message_id: theirs.id, author_id: 'u-bob', excerpt: 'вопрос', deleted: false }
		});
		await vi.waitFor(() => expect(container.querySelector('.reply')).toBeNull());
		expect(chat.replies).toEqual({});
		expect(JSON.parse(localStorage.getItem('quelt.drafts')!)).toEqual({ 'u-alice': {} });
	});

	it('keeps a draft per channel and shows who else is typing there', async () => {
		const { page } = await show(GENERAL, []);
		await fireEvent.input(composerText(), { target: { value: 'черновик' } });
		typing.set({ 'c-general': { 'u-bob': Date.now() + 5000, 'u-alice': Date.now() + 5000 } });
		await vi.waitFor(() => expect(screen.getByText('\u2068Bob Brown\u2069 печатает…')).toBeTruthy());
		page.place.setCurrent({ ...GENERAL, id: 'c-random', name: 'random' });
		await vi.waitFor(() => expect(composerText().value).toBe(''));
		page.place.setCurrent(GENERAL);
		await vi.waitFor(() => expect(composerText().value).toBe('черновик'));
	});

	it('tells why a channel cannot be written to', async () => {
		await show({ ...GENERAL, kind: 'broadcast', can_post: false }, []);
		expect(screen.getByText('Канал только для объявлений — вы можете читать.')).toBeTruthy();
		expect(screen.queryByPlaceholderText('Сообщение…')).toBeNull();
	});

	it('edits the last own message on the composer\'s request', async () => {
		const own = message({ author_id: 'u-alice', body: 'моё' });
		const { chat } = await show(GENERAL, [own, message({ author_id: 'u-bob' })]);
		await fireEvent.keyDown(composerText(), { key: 'ArrowUp' });
		expect(chat.editingId).toBe(own.id);
	});

	it('hands files shared into the app to the mounted composer, and forgets it with the pane', async () => {
		const { chat, unmount } = await show(GENERAL, []);
		chat.composer!.attachExternal([new File(['x'], 'notes.txt', { type: 'text/plain' })]);
		await vi.waitFor(() => expect(chat.attachmentsOf('c-general').map((entry) => entry.file.name)).toEqual(['notes.txt']));
		unmount();
		expect(chat.composer).toBeNull();
	});
});
