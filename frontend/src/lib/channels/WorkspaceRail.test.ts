import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Workspace } from '../api/records';
import WorkspaceRail from './WorkspaceRail.svelte';

const USER = { id: 'u1', username: 'anna', first_name: 'Anna', last_name: 'Berg' };

function show(props: Partial<{ workspaces: Workspace[]; activeId: string | null; dmsActive: boolean; dmUnread: number; notificationsUnread: number }>) {
	const handlers = { onshowdms: vi.fn(), onpick: vi.fn(), oncreate: vi.fn(), onbell: vi.fn(), onaccount: vi.fn() };
	const view = render(WorkspaceRail, {
		workspaces: [],
		activeId: null,
		user: USER,
		connected: true,
		hasAvatar: false,
		avatarVersion: 0,
		dmsActive: false,
		dmUnread: 0,
		notificationsUnread: 0,
		...props,
		...handlers
	});
	return { ...view, ...handlers };
}

afterEach(() => document.body.replaceChildren());

describe('WorkspaceRail', () => {
	it('is a navigation landmark whose buttons ask the page', async () => {
		const acme = { id: 'w1', name: 'Acme', has_logo: false };
		const calls = show({ workspaces: [acme] });
		expect(screen.getByRole('navigation', { name: 'Воркспейсы' })).toBeTruthy();
		await fireEvent.click(screen.getByTitle('Личные — вне воркспейсов'));
		await fireEvent.click(screen.getByTitle('Acme'));
		await fireEvent.click(screen.getByRole('button', { name: 'Создать воркспейс' }));
		await fireEvent.click(screen.getByTitle('Уведомления'));
		await fireEvent.click(screen.getByTitle('@anna — профиль'));
		expect(calls.onshowdms).toHaveBeenCalledOnce();
		expect(calls.onpick).toHaveBeenCalledWith(acme);
		expect(calls.oncreate).toHaveBeenCalledOnce();
		expect(calls.onbell).toHaveBeenCalledOnce();
		expect(calls.onaccount).toHaveBeenCalledOnce();
	});

	it.each([
		{ dmUnread: 0, notificationsUnread: 0, dms: ['Личные', null], bell: ['Уведомления', null] },
		{ dmUnread: 12, notificationsUnread: 11, dms: ['Личные: 12 непрочитанных', '12'], bell: ['Уведомления: 11 непрочитанных', '9+'] },
		{ dmUnread: 3, notificationsUnread: 9, dms: ['Личные: 3 непрочитанных', '3'], bell: ['Уведомления: 9 непрочитанных', '9'] }
	])('labels and badges for $dmUnread conversations and $notificationsUnread notifications', (c) => {
		show(c);
		for (const [title, [label, badge]] of [
			['Личные — вне воркспейсов', c.dms],
			['Уведомления', c.bell]
		] as const) {
			const button = screen.getByTitle(title);
			expect(button.getAttribute('aria-label')).toBe(label);
			expect(button.querySelector('.badge')?.textContent ?? null).toBe(badge);
		}
	});

	it('shows each workspace by its initial, tinted, and marks the open one and the conversations', () => {
		show({
			workspaces: [
				{ id: 'w1', name: '  beta', color: '#123456', has_logo: false },
				{ id: 'w2', name: '', has_logo: false }
			],
			activeId: 'w2',
			dmsActive: true
		});
		const [beta, unnamed] = screen.getAllByRole('button').filter((b) => b.classList.contains('ws'));
		expect([beta.textContent?.trim(), unnamed.textContent?.trim()]).toEqual(['B', '?']);
		expect(beta.style.getPropertyValue('--ws-color')).toBe('#123456');
		expect(unnamed.style.getPropertyValue('--ws-color')).toBe('');
		expect([beta.classList.contains('active'), unnamed.classList.contains('active')]).toEqual([false, true]);
		expect(screen.getByTitle('Личные — вне воркспейсов').classList.contains('active')).toBe(true);
	});

	it('takes a server colour into the style only when it is #rgb or #rrggbb', () => {
		const colours = [
			['#abc', '#abc'],
			['#A1B2C3', '#A1B2C3'],
			['red; position: fixed; inset: 0; z-index: 9999', ''],
			['#123456; width: 100vw', ''],
			['url(https://evil.test/x.png)', ''],
			['var(--danger)', ''],
			['#12345', ''],
			['#1234567', ''],
			['red', ''],
			[' #123456', '']
		];
		show({ workspaces: colours.map(([color], i) => ({ id: `w${i}`, name: `W${i}`, color, has_logo: false })) });
		const shown = colours.map((_, i) => {
			const button = screen.getByTitle(`W${i}`);
			return [button.style.getPropertyValue('--ws-color'), button.getAttribute('style') ?? '', button.classList.contains('tinted')];
		});
		expect(shown).toEqual(
			colours.map(([, kept]) => [kept, kept ? expect.stringContaining(kept) : '', kept !== ''])
		);
	});

	it('shows a logo from the workspace path in a browser, without the colour', async () => {
		show({ workspaces: [{ id: 'w 1', name: 'Logo', color: '#123456', has_logo: true }] });
		const button = screen.getByTitle('Logo');
		await vi.waitFor(() => expect(button.querySelector('img')?.getAttribute('src')).toBe('/workspaces/w%201/logo'));
		expect(button.style.getPropertyValue('--ws-color')).toBe('');
	});
});
