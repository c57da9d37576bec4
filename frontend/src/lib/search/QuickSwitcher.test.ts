import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel, ChannelKind, Conversation, Member, MessageHit, Person } from '../api/records';
import { ServerApi } from '../api/serverApi';
import type { Message } from '../realtime/snapshot';
import QuickSwitcher from './QuickSwitcher.svelte';

const channel = (name: string, kind: ChannelKind = 'standard'): Channel => ({ id: `c-${name}`, workspace_id: 'w1', name, kind });
const member = (id: string, username: string, first_name = '', last_name = ''): Member =>
	({ user_id: id, username, first_name, last_name, has_avatar: false }) as Member;
const hit = (id: string, body: string): MessageHit => ({
	message_id: id, channel_id: 'c-general', seq: 9, body, author_id: 'u2', author_username: 'bob',
	author_first_name: 'Bob', author_last_name: 'Brown', created_at: '2026-01-05T09:00:00Z', label: '#general'
});
const person = (id: string, username: string): Person =>
	({ id, username, first_name: '', last_name: '', has_avatar: false, common_workspaces: [] });
const local = (body: string, channelId: string, authorId = 'u2'): Message =>
	({ id: 'm-local', client_msg_id: 'k-local', channel_id: channelId, author_id: authorId, body, deleted_at: null,
		created_at: '2026-01-05T09:00:00Z' }) as Message;

function deferred<T>() {
	let resolve!: (value: T) => void;
	const promise = new Promise<T>((r) => (resolve = r));
	return { promise, resolve };
}

function show(extra: { messages?: Message[]; channels?: Channel[] } = {}) {
	const handlers = { onclose: vi.fn(), onchannel: vi.fn(), onperson: vi.fn(), onmessage: vi.fn(), onmessagehit: vi.fn() };
	const view = render(QuickSwitcher, {
		token: 't',
		channels: extra.channels ?? [channel('general'), channel('news', 'broadcast')],
		members: [member('u1', 'alice', 'Alice'), member('u2', 'bob', 'Bob', 'Brown')],
		dms: [{ channel_id: 'd-1', other: { user_id: 'u4', username: 'erin', first_name: '', last_name: '', has_avatar: false } } as Conversation],
		messages: extra.messages ?? [],
		authors: { u2: { username: 'bob', first_name: 'Bob', last_name: 'Brown', has_avatar: false, avatar_version: 0 } },
		selfId: 'u1',
		...handlers
	});
	return { ...view, ...handlers, input: screen.getByPlaceholderText('Каналы, люди, сообщения…') as HTMLInputElement };
}

const rowTexts = (container: HTMLElement) => [...container.querySelectorAll('.row')].map((row) => row.textContent?.replace(/\s+/g, ' ').trim());
const selectedText = (container: HTMLElement) => container.querySelector('.row.selected')?.textContent?.replace(/\s+/g, ' ').trim();

let users: ReturnType<typeof vi.spyOn>;
let hits: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
	vi.useFakeTimers();
	users = vi.spyOn(ServerApi, 'searchUsers').mockResolvedValue([]);
	hits = vi.spyOn(ServerApi, 'searchMessages').mockResolvedValue([]);
});
afterEach(() => {
	vi.useRealTimers();
	vi.restoreAllMocks();
	document.body.replaceChildren();
});

async function type(input: HTMLInputElement, text: string) {
	await fireEvent.input(input, { target: { value: text } });
}

describe('QuickSwitcher', () => {
	it('opens with the focus in the input, every channel and person listed, the first selected', () => {
		const { container, input } = show();
		expect(document.activeElement).toBe(input);
		expect(rowTexts(container)).toEqual(['# general перейти ↵', 'news', 'BB Bob Brown @bob', 'ER @erin @erin']);
		expect([...container.querySelectorAll('.heading')].map((h) => h.textContent)).toEqual(['КАНАЛЫ', 'ЛЮДИ']);
		expect(screen.getByText('— вызов из любого места')).toBeTruthy();
	});

	it('draws a megaphone for a broadcast channel and "#" for every other kind', () => {
		const { container } = show({ channels: [channel('general'), channel('news', 'broadcast'), channel('vault', 'private')] });
		const icons = [...container.querySelectorAll('.row')].slice(0, 3).map((row) => {
			const icon = row.querySelector('.icon');
			return icon?.tagName.toLowerCase() === 'svg' ? icon.querySelector('path')?.getAttribute('d')?.slice(0, 8) : icon?.textContent;
		});
		expect(icons).toEqual(['#', 'M3 10v4h', '#']);
	});

	it('asks the server only after 250 quiet milliseconds, and only for two characters or more', async () => {
		const { input } = show();
		await type(input, 'b');
		await vi.advanceTimersByTimeAsync(1000);
		expect(users).not.toHaveBeenCalled();
		await type(input, '@bo');
		await vi.advanceTimersByTimeAsync(200);
		await type(input, '@bob');
		await vi.advanceTimersByTimeAsync(249);
		expect(users).not.toHaveBeenCalled();
		await vi.advanceTimersByTimeAsync(1);
		expect(users).toHaveBeenCalledExactlyOnceWith('t', 'bob');
		expect(hits).toHaveBeenCalledExactlyOnceWith('t', 'bob');
	});

	it('drops an older answer that arrives after a newer one', async () => {
		const slow = deferred<MessageHit[]>();
		hits.mockReturnValueOnce(slow.promise).mockResolvedValueOnce([hit('m-new', 'newer plan')]);
		const { container, input } = show();
		await type(input, 'plan');
		await vi.advanceTimersByTimeAsync(250);
		await type(input, 'plans');
		await vi.advanceTimersByTimeAsync(250);
		slow.resolve([hit('m-old', 'old plan')]);
		await vi.advanceTimersByTimeAsync(0);
		const texts = rowTexts(container);
		expect(texts).toHaveLength(1);
		expect(texts[0]).toMatch(/^Bob Brown в #general · .* newer plan$/);
	});

	it('adds server people, empties a failed kind, and prefers server hits to local messages', async () => {
		users.mockResolvedValue([person('u9', 'zed'), person('u2', 'bob')]);
		hits.mockRejectedValue(new Error('down'));
		const { container, input } = show({ messages: [local('zed was here', 'c-general')] });
		await type(input, 'zed');
		await vi.advanceTimersByTimeAsync(250);
		expect(rowTexts(container)).toEqual([
			'ZE @zed @zed написать ↵',
			expect.stringMatching(/^Bob Brown в #general · .* zed was here$/)
		]);
		expect(container.querySelector('.row:last-child b')?.textContent).toBe('zed');
	});

	it('keeps the selection on input changes, pulls it back when the list shrinks, and opens with Enter', async () => {
		const { container, input, onclose, onperson } = show();
		await fireEvent.keyDown(input, { key: 'ArrowDown' });
		await fireEvent.keyDown(input, { key: 'ArrowDown' });
		await fireEvent.keyDown(input, { key: 'ArrowDown' });
		await fireEvent.keyDown(input, { key: 'ArrowDown' });
		expect(selectedText(container)).toBe('ER @erin @erin написать ↵');
		await fireEvent.keyDown(input, { key: 'ArrowUp' });
		expect(selectedText(container)).toMatch(/^BB Bob Brown/);
		// The third row stays selected while the rows change under it …
		await type(input, 'e');
		expect(rowTexts(container).length).toBe(3);
		expect(selectedText(container)).toBe('ER @erin @erin написать ↵');
		// … and the selection moves up when the list gets shorter than it.
		await type(input, 'erin');
		expect(rowTexts(container)).toEqual(['ER @erin @erin написать ↵']);
		await fireEvent.keyDown(input, { key: 'Enter' });
		expect(onclose).toHaveBeenCalledOnce();
		expect(onperson).toHaveBeenCalledExactlyOnceWith('erin');
	});

	it('opens a clicked row, a hovered row is selected, Escape and the backdrop close', async () => {
		const { container, input, onclose, onchannel } = show();
		const rows = container.querySelectorAll('.row');
		await fireEvent.mouseMove(rows[1]);
		expect(selectedText(container)).toBe('news перейти ↵');
		await fireEvent.click(rows[1]);
		expect(onchannel).toHaveBeenCalledExactlyOnceWith(channel('news', 'broadcast'));
		await fireEvent.keyDown(input, { key: 'Escape' });
		await fireEvent.click(container.querySelector('.palette')!);
		await fireEvent.click(container.querySelector('.backdrop')!);
		expect(onclose).toHaveBeenCalledTimes(3);
	});

	it('opens message rows through their own callbacks, and says when nothing is found', async () => {
		hits.mockResolvedValue([hit('m-h', 'hit body')]);
		const { container, input, onmessagehit } = show();
		await type(input, 'hit');
		await vi.advanceTimersByTimeAsync(250);
		await fireEvent.keyDown(input, { key: 'Enter' });
		expect(onmessagehit).toHaveBeenCalledExactlyOnceWith(hit('m-h', 'hit body'));
		await type(input, 'qq');
		hits.mockResolvedValue([]);
		await vi.advanceTimersByTimeAsync(250);
		expect(rowTexts(container)).toEqual([]);
		expect(screen.getByText('Ничего не найдено')).toBeTruthy();
	});
});
