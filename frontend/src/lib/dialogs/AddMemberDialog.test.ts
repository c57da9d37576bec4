import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ServerApi } from '../api/serverApi';
import type { Channel, Person } from '../api/records';
import AddMemberDialog from './AddMemberDialog.svelte';

const carol: Person = { id: 'u-carol', username: 'carol', first_name: 'Carol', last_name: 'Clark', has_avatar: false, common_workspaces: [] };

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
	vi.useRealTimers();
	document.body.replaceChildren();
});

function show(kind: Channel['kind'], onadd = vi.fn(async () => {})) {
	const onclose = vi.fn();
	render(AddMemberDialog, { channel: { id: 'c1', workspace_id: 'w1', name: 'news', kind }, token: 'tok', onlineUsers: [], onadd, onclose });
	return { onadd, onclose, field: screen.getByPlaceholderText('по @username или имени') };
}

async function search(field: HTMLElement, value: string) {
	await fireEvent.input(field, { target: { value } });
	await vi.advanceTimersByTimeAsync(250);
}

describe('AddMemberDialog', () => {
	it('searches by the lower-cased query without "@" and says when nobody was found', async () => {
		const searchUsers = vi.spyOn(ServerApi, 'searchUsers').mockResolvedValue([]);
		const { field } = show('standard');
		expect(screen.getByRole('dialog', { name: 'Добавить в #news' })).toBeTruthy();
		await search(field, '@C');
		expect(screen.getByText('Введите @username или имя (от 2 символов)')).toBeTruthy();
		await search(field, ' @CaRo ');
		expect(searchUsers).toHaveBeenCalledExactlyOnceWith('tok', 'caro');
		expect(screen.getByText('Никого не нашли по «CaRo»')).toBeTruthy();
	});

	it.each([
		{ kind: 'broadcast' as const, title: 'Добавить в 📢 news', switchOn: false, canPost: false },
		{ kind: 'broadcast' as const, title: 'Добавить в 📢 news', switchOn: true, canPost: true },
		{ kind: 'private' as const, title: 'Добавить в #news', switchOn: false, canPost: true }
	])('adds to a $kind channel with can_post $canPost (switch on: $switchOn)', async ({ kind, title, switchOn, canPost }) => {
		vi.spyOn(ServerApi, 'searchUsers').mockResolvedValue([carol]);
		const { onadd, onclose, field } = show(kind);
		expect(screen.getByRole('dialog', { name: title })).toBeTruthy();
		expect(screen.queryByRole('switch', { name: 'Может публиковать' }) !== null).toBe(kind === 'broadcast');
		if (switchOn) await fireEvent.click(screen.getByRole('switch', { name: 'Может публиковать' }));
		await search(field, 'carol');
		await fireEvent.click(screen.getByRole('button', { name: 'Добавить' }));
		await vi.advanceTimersByTimeAsync(0);
		expect(onadd).toHaveBeenCalledWith(carol, canPost);
		expect(onclose).toHaveBeenCalledOnce();
	});

	it('shows a refusal and stays open', async () => {
		vi.spyOn(ServerApi, 'searchUsers').mockResolvedValue([carol]);
		const { onclose, field } = show('standard', vi.fn(async () => Promise.reject(new Error('403: forbidden'))));
		await search(field, 'carol');
		await fireEvent.click(screen.getByRole('button', { name: 'Добавить' }));
		await vi.advanceTimersByTimeAsync(0);
		expect(screen.getByRole('alert').textContent?.trim()).toBe('403: forbidden');
		expect(onclose).not.toHaveBeenCalled();
	});
});
