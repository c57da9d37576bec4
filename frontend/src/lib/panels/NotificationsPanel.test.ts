import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NotificationItem } from '../realtime/notifications';
import NotificationsPanel from './NotificationsPanel.svelte';

afterEach(() => document.body.replaceChildren());

const item = (id: string, kind: string, read_at: string | null = null) =>
	({ id, kind, channel_id: 'c1', message_id: 'm1', author_username: 'bob', body: '<i>hi</i>', created_at: '2026-01-05T09:00:00Z', read_at }) as NotificationItem;

function show(items: NotificationItem[], filter: 'all' | 'mentions' = 'all') {
	const handlers = { onfilter: vi.fn(), onopen: vi.fn(), onreadall: vi.fn(), onclose: vi.fn() };
	const view = render(NotificationsPanel, { notifications: { items, unread: items.filter((i) => !i.read_at).length }, filter, ...handlers });
	return { ...view, ...handlers };
}

describe('NotificationsPanel', () => {
	it('names each kind, marks the unread ones and shows bodies as text', async () => {
		const items = [item('1', 'dm'), item('2', 'thread_reply', 'x'), item('3', 'mention'), item('4', 'role_mention'), item('5', 'custom')];
		const { container, onopen, onfilter } = show(items);
		expect([...container.querySelectorAll('.kind')].map((el) => el.textContent)).toEqual([
			'личное сообщение',
			'ответ в треде',
			'упоминание',
			'упоминание роли',
			'custom'
		]);
		expect([...container.querySelectorAll('.item')].map((el) => el.classList.contains('unread'))).toEqual([true, false, true, true, true]);
		expect(container.querySelector('.snippet')?.textContent).toBe('<i>hi</i>');
		expect(container.querySelector('.snippet i')).toBeNull();
		await fireEvent.click(container.querySelectorAll('.item')[1]);
		expect(onopen).toHaveBeenCalledWith(items[1]);
		await fireEvent.click(screen.getByRole('tab', { name: 'Упоминания' }));
		expect(onfilter).toHaveBeenCalledWith('mentions');
		expect(screen.getByRole('tab', { name: 'Все' }).getAttribute('aria-selected')).toBe('true');
	});

	it.each([
		{ filter: 'all' as const, empty: 'Пока нет уведомлений.' },
		{ filter: 'mentions' as const, empty: 'Вас пока никто не упоминал.' }
	])('with nothing under "$filter" says so and offers nothing to read', ({ filter, empty }) => {
		show([], filter);
		expect(screen.getByText(empty)).toBeTruthy();
		expect((screen.getByRole('button', { name: 'Прочитать все' }) as HTMLButtonElement).disabled).toBe(true);
	});

	it('closes on Escape and on the backdrop', async () => {
		const { onclose, container } = show([item('1', 'dm')]);
		await fireEvent.keyDown(window, { key: 'Escape' });
		await fireEvent.click(container.querySelector('.backdrop')!);
		expect(onclose).toHaveBeenCalledTimes(2);
	});
});
