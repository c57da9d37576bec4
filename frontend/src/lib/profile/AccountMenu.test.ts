import { fireEvent, render, screen } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Profile } from '../api/records';
import { theme } from '../theme/theme';
import AccountMenu from './AccountMenu.svelte';

afterEach(() => {
	document.body.replaceChildren();
	theme.set('dark');
});

const profile = (extra: Partial<Profile> = {}): Profile => ({
	id: 'u-ann',
	username: 'ann',
	first_name: 'Ann',
	last_name: 'Lee',
	has_avatar: false,
	presence_mode: 'online',
	status_emoji: null,
	status_text: null,
	...extra
});

function open(extra: Partial<Profile> = {}) {
	const handlers = {
		onclose: vi.fn(),
		onmode: vi.fn(),
		onclearstatus: vi.fn(),
		onsettings: vi.fn(),
		onsessions: vi.fn(),
		onabout: vi.fn(),
		onsignout: vi.fn()
	};
	const view = render(AccountMenu, { profile: profile(extra), avatarVersion: 0, ...handlers });
	return { ...handlers, ...view };
}

describe('AccountMenu', () => {
	it.each([
		[{}, 'Ann Lee'],
		[{ first_name: '', last_name: '' }, '@ann'],
		[{ last_name: '' }, 'Ann']
	])('shows the display name of %o as %s and the username', (extra, name) => {
		const { container } = open(extra);
		expect(container.querySelector('.name')?.textContent).toBe(name);
		expect(container.querySelector('.username')?.textContent).toBe('@ann');
	});

	it('shows a status with its emoji or 💬 and clears it; without one offers to set it', async () => {
		const first = open({ status_text: 'На встрече', status_emoji: '🗓' });
		expect(first.container.querySelector('.status')?.textContent?.replace(/\s+/g, ' ').trim()).toBe('🗓 На встрече ✕');
		await fireEvent.click(screen.getByTitle('Очистить статус'));
		expect(first.onclearstatus).toHaveBeenCalledTimes(1);
		first.unmount();

		const second = open({ status_text: 'Работаю', status_emoji: null });
		expect(second.container.querySelector('.status .emoji')?.textContent).toBe('💬');
		second.unmount();

		const third = open();
		await fireEvent.click(screen.getByRole('button', { name: /Установить статус…/ }));
		expect(third.onsettings).toHaveBeenCalledTimes(1);
	});

	it('marks the current mode, shows the others’ hints and asks for a picked mode without closing', async () => {
		const { container, onmode, onclose } = open({ presence_mode: 'away' });
		const modes = [...container.querySelectorAll('.mode')];
		expect(modes.map((mode) => mode.textContent?.replace(/\s+/g, ' ').trim())).toEqual(['Онлайн', 'Не беспокоить без уведомлений', 'Нет на месте ✓']);
		expect(modes.map((mode) => mode.classList.contains('current'))).toEqual([false, false, true]);
		await fireEvent.click(modes[1]);
		expect(onmode).toHaveBeenCalledWith('dnd');
		expect(onclose).not.toHaveBeenCalled();
	});

	it('toggles the theme and leads to the other panels and out', async () => {
		const { onsettings, onsessions, onabout, onsignout } = open();
		await fireEvent.click(screen.getByRole('button', { name: 'Светлая тема' }));
		expect(get(theme)).toBe('light');
		await fireEvent.click(screen.getByRole('button', { name: 'Тёмная тема' }));
		expect(get(theme)).toBe('dark');
		await fireEvent.click(screen.getByTitle('Загрузить фото'));
		await fireEvent.click(screen.getByRole('button', { name: 'Настройки профиля' }));
		await fireEvent.click(screen.getByRole('button', { name: 'Активные сеансы' }));
		await fireEvent.click(screen.getByRole('button', { name: /^О приложении/ }));
		await fireEvent.click(screen.getByRole('button', { name: 'Выйти' }));
		expect([onsettings, onsessions, onabout, onsignout].map((fn) => fn.mock.calls.length)).toEqual([2, 1, 1, 1]);
	});

	it('closes on Escape and on a click outside it and outside the rail’s profile button', async () => {
		const railButton = document.body.appendChild(document.createElement('button'));
		railButton.dataset.accountButton = '';
		const inner = railButton.appendChild(document.createElement('span'));
		const { container, onclose } = open();
		await fireEvent.click(container.querySelector('.name')!);
		await fireEvent.click(inner);
		expect(onclose).not.toHaveBeenCalled();
		await fireEvent.click(document.body);
		await fireEvent.keyDown(window, { key: 'Escape' });
		expect(onclose).toHaveBeenCalledTimes(2);
	});
});
