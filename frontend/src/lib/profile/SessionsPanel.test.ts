import { fireEvent, render, screen, within } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AccountSession } from '../api/records';
import { ServerApi } from '../api/serverApi';
import { handleSessionRevoked } from '../session/authSession';
import SessionsPanel from './SessionsPanel.svelte';

const entry = (id: string, extra: Partial<AccountSession> = {}): AccountSession => ({
	id,
	current: false,
	client_kind: 'native',
	platform: 'windows',
	device_label: null,
	device_name: id.toUpperCase(),
	os_name: 'Windows',
	os_version: '11',
	app_version: '0.2.0',
	app_commit: null,
	user_agent: null,
	ip: null,
	created_at: '2026-03-01T10:00:00Z',
	last_used_at: '2026-03-01T10:00:00Z',
	expires_at: '2026-03-31T10:00:00Z',
	details: {},
	...extra
});

const THREE = [entry('s-b'), entry('s-me', { current: true }), entry('s-c')];

let list: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
	list = vi.spyOn(ServerApi, 'listSessions').mockResolvedValue({ sessions: THREE, inactive_ttl_days: 14 });
	vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
	vi.restoreAllMocks();
	document.body.replaceChildren();
});

const titles = (container: HTMLElement) => [...container.querySelectorAll('.session .title')].map((title) => title.textContent);

async function open() {
	const view = render(SessionsPanel, { token: 't', onclose: vi.fn() });
	await screen.findByText('Это устройство');
	return view;
}

describe('SessionsPanel', () => {
	it('shows "Загрузка…", then this device first and the others in the server’s order, with the foot text', async () => {
		const { container } = render(SessionsPanel, { token: 't', onclose: vi.fn() });
		expect(screen.getByText('Загрузка…')).toBeTruthy();
		await screen.findByText('Это устройство');
		expect(titles(container)).toEqual(['S-ME', 'S-B', 'S-C']);
		expect(container.querySelector('[data-session-id="s-me"] .meta')?.textContent).toBe('Windows 11 • в сети');
		expect(container.querySelectorAll('[title="Завершить сеанс"]')).toHaveLength(2);
		expect(container.querySelector('.foot')?.textContent?.trim()).toBe(
			'Сеанс, которым не пользовались 14 дней, завершается сам. Нажмите на сеанс, чтобы увидеть подробности.'
		);
	});

	it('opens one row’s details at a time and closes them on a second click', async () => {
		const { container } = await open();
		const summary = (id: string) => container.querySelector(`[data-session-id="${id}"] .summary`)!;
		await fireEvent.click(summary('s-b'));
		await fireEvent.click(summary('s-c'));
		expect([...container.querySelectorAll('.details')].map((d) => d.closest('li')?.dataset.sessionId)).toEqual(['s-c']);
		expect(container.querySelector('.details dd:last-of-type')?.textContent).toBe('s-c');
		await fireEvent.click(summary('s-c'));
		expect(container.querySelector('.details')).toBeNull();
	});

	it('lists sessions whose record has no details, with their rows', async () => {
		const bare = [entry('s-me', { current: true, details: undefined }), entry('s-n', { platform: 'android', details: null })];
		list.mockResolvedValue({ sessions: bare, inactive_ttl_days: 14 });
		const { container } = await open();
		expect(titles(container)).toEqual(['S-ME', 'S-N']);
		await fireEvent.click(container.querySelector('[data-session-id="s-n"] .summary')!);
		expect([...container.querySelectorAll('.details dt')].map((term) => term.textContent)).toContain('Приложение');
		expect(container.querySelector('.details dd')?.textContent).toBe('Quelt Android 0.2.0');
	});

	it('ends one session; a failure keeps the list and says so', async () => {
		const end = vi.spyOn(ServerApi, 'terminateSession').mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error('500: down'));
		const { container } = await open();
		await fireEvent.click(within(container.querySelector('[data-session-id="s-b"]')!).getByTitle('Завершить сеанс'));
		await vi.waitFor(() => expect(titles(container)).toEqual(['S-ME', 'S-C']));
		expect(end).toHaveBeenCalledWith('t', 's-b');
		await fireEvent.click(within(container.querySelector('[data-session-id="s-c"]')!).getByTitle('Завершить сеанс'));
		await screen.findByText('Не удалось завершить сеанс');
		expect(titles(container)).toEqual(['S-ME', 'S-C']);
	});

	it('ends all others after asking once; "Отмена" withdraws the question', async () => {
		const endAll = vi.spyOn(ServerApi, 'terminateOtherSessions').mockResolvedValue({ terminated: 2 });
		const { container } = await open();
		await fireEvent.click(screen.getByRole('button', { name: 'Завершить все другие сеансы' }));
		await fireEvent.click(screen.getByRole('button', { name: 'Отмена' }));
		await fireEvent.click(screen.getByRole('button', { name: 'Завершить все другие сеансы' }));
		expect(endAll).not.toHaveBeenCalled();
		await fireEvent.click(screen.getByRole('button', { name: 'Точно завершить все другие сеансы?' }));
		await vi.waitFor(() => expect(titles(container)).toEqual(['S-ME']));
		expect(endAll).toHaveBeenCalledOnce();
		expect(screen.queryByRole('button', { name: /завершить все другие/i })).toBeNull();
		expect(screen.queryByText('Активные сеансы', { selector: 'h3' })).toBeNull();
		expect(screen.getByText('Выйти на всех устройствах, кроме текущего.')).toBeTruthy();
	});

	it('loads again when another session is revoked, and not after closing', async () => {
		const { container, unmount } = await open();
		list.mockResolvedValue({ sessions: [THREE[1], THREE[2]], inactive_ttl_days: 14 });
		handleSessionRevoked('s-b');
		await vi.waitFor(() => expect(titles(container)).toEqual(['S-ME', 'S-C']));
		unmount();
		handleSessionRevoked('s-c');
		expect(list).toHaveBeenCalledTimes(2);
	});

	it('says when the list cannot be loaded', async () => {
		list.mockRejectedValue(new Error('offline'));
		render(SessionsPanel, { token: 't', onclose: vi.fn() });
		await screen.findByText('Не удалось загрузить сеансы');
		expect(screen.queryByText('Загрузка…')).toBeNull();
	});
});
