import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ServerApi } from '../api/serverApi';
import type { Conversation, Person } from '../api/records';
import type { Message } from '../realtime/snapshot';
import ConversationPanel from './ConversationPanel.svelte';

function dm(id: string, username: string, first_name: string, common: string[] = ['Acme']): Conversation {
	return {
		channel_id: id,
		created_at: '2026-01-01T00:00:00Z',
		other: { user_id: `u-${username}`, username, first_name, last_name: '', has_avatar: false, presence_mode: 'online', last_seen_at: null },
		common_workspaces: common
	};
}

const dms = [dm('d-bob', 'bob', 'Bob'), dm('d-zoe', 'zoe', 'Zoe', [])];
const messages = [{ id: 'm1', channel_id: 'd-bob', author_id: 'u-alice', seq: 1, body: 'see you', created_at: '2026-01-05T09:00:00Z' }] as Message[];
const zed: Person = { id: 'u-zed', username: 'zed', first_name: 'Zed', last_name: '', has_avatar: false, common_workspaces: [] };

// jsdom lays nothing out, so it has no scrolling into view.
const scrolled = vi.fn();

beforeEach(() => {
	vi.useFakeTimers();
	Element.prototype.scrollIntoView = scrolled;
});
afterEach(() => {
	vi.useRealTimers();
	document.body.replaceChildren();
});

function show() {
	const onselect = vi.fn();
	const onstart = vi.fn();
	const view = render(ConversationPanel, {
		dms,
		messages,
		unread: { 'd-zoe': 3 },
		onlineUsers: [],
		openId: 'd-bob',
		myId: 'u-alice',
		token: 'tok',
		onselect,
		onstart
	});
	const rows = () => [...view.container.querySelectorAll('.row')];
	return { onselect, onstart, rows, search: screen.getByPlaceholderText('Поиск') };
}

const text = (element: Element) => element.textContent?.replace(/\s+/g, ' ').trim();

describe('ConversationPanel', () => {
	it('shows each conversation’s preview, the unread badge and the open row', () => {
		const { rows } = show();
		expect(rows().map(text)).toEqual([expect.stringContaining('Вы: see you'), expect.stringContaining('@zoe не из ваших воркспейсов')]);
		expect(rows()[0].classList.contains('open')).toBe(true);
		expect(rows()[1].classList.contains('stranger')).toBe(true);
		expect(screen.getByLabelText('3 непрочитанных').textContent).toBe('3');
	});

	it('asks the server 250 ms after typing, groups the rows and picks by the keyboard', async () => {
		const search = vi.spyOn(ServerApi, 'searchUsers').mockResolvedValue([zed, { ...zed, id: 'u-zoe', username: 'zoe' }]);
		const { onstart, onselect, rows, search: field } = show();
		await fireEvent.input(field, { target: { value: 'z' } });
		await vi.advanceTimersByTimeAsync(500);
		expect(search).not.toHaveBeenCalled();
		await fireEvent.input(field, { target: { value: ' Z ' } });
		await vi.advanceTimersByTimeAsync(500);
		expect(search).not.toHaveBeenCalled();
		await fireEvent.input(field, { target: { value: 'Zo' } });
		await vi.advanceTimersByTimeAsync(249);
		expect(search).not.toHaveBeenCalled();
		await vi.advanceTimersByTimeAsync(1);
		expect(search).toHaveBeenCalledExactlyOnceWith('tok', 'Zo');
		// Zoe has a conversation already, so only Zed is new.
		expect(screen.getByText('НОВЫЕ КОНТАКТЫ')).toBeTruthy();
		expect(rows().map((row) => row.classList.contains('contact'))).toEqual([false, true]);
		expect(text(rows()[1])).toContain('@zed · нет общих написать');
		expect(text(rows()[0].querySelector('.name b')!)).toBe('Zo');

		await fireEvent.keyDown(field, { key: 'ArrowDown' });
		await fireEvent.keyDown(field, { key: 'ArrowDown' });
		expect(rows().map((row) => row.classList.contains('selected'))).toEqual([false, true]);
		expect(scrolled.mock.contexts.at(-1)).toBe(rows()[1]);
		await fireEvent.keyDown(field, { key: 'Enter' });
		expect(onstart).toHaveBeenCalledWith('zed');
		expect((field as HTMLInputElement).value).toBe('');

		await fireEvent.input(field, { target: { value: 'bob' } });
		await fireEvent.keyDown(field, { key: 'ArrowUp' });
		await fireEvent.keyDown(field, { key: 'Enter' });
		expect(onselect).toHaveBeenCalledWith(dms[0]);
	});

	it('with "@" matches the username only; says when nothing is found', async () => {
		vi.spyOn(ServerApi, 'searchUsers').mockResolvedValue([]);
		const { rows, search } = show();
		await fireEvent.input(search, { target: { value: 'see' } });
		expect(rows()).toHaveLength(1);
		await fireEvent.input(search, { target: { value: '@see' } });
		await vi.advanceTimersByTimeAsync(250);
		expect(rows()).toHaveLength(0);
		expect(screen.getByText('Никого не нашли по «@see».')).toBeTruthy();
		expect(vi.mocked(ServerApi.searchUsers)).toHaveBeenLastCalledWith('tok', '@see');
		await fireEvent.keyDown(search, { key: 'Escape' });
		expect(rows()).toHaveLength(2);
	});
});
