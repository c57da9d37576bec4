import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Message } from '../realtime/snapshot';
import ForwardDialog from './ForwardDialog.svelte';
import ShareDialog from './ShareDialog.svelte';
import type { ChatTarget } from './targets';

afterEach(() => document.body.replaceChildren());

const targets: ChatTarget[] = [
	{ channel: { id: 'c1', workspace_id: 'w1', name: 'general', kind: 'standard' }, label: '#general', context: 'Acme' },
	{
		channel: { id: 'd1', workspace_id: '', name: '', kind: 'dm' },
		label: 'Bob',
		context: 'Личные',
		peer: { user_id: 'u-bob', username: 'bob', first_name: 'Bob', last_name: '', has_avatar: false, presence_mode: 'online', last_seen_at: null }
	}
];

const message = { id: 'm1', author_id: 'u-bob', body: '<b>not bold</b>' } as Message;
const author = { username: 'bob', first_name: 'Bob', last_name: '', has_avatar: false, avatar_version: 0 };

describe('ForwardDialog', () => {
	it('forwards to the picked chat with the trimmed comment, once a chat is picked', async () => {
		const onforward = vi.fn();
		const { container } = render(ForwardDialog, { message, author, targets, busy: false, error: '', onforward, onclose: vi.fn() });
		expect(container.querySelector('.preview .body')?.textContent).toBe('<b>not bold</b>');
		const submit = screen.getByRole('button', { name: 'Переслать' }) as HTMLButtonElement;
		expect(submit.disabled).toBe(true);
		const search = screen.getByPlaceholderText('Куда переслать');
		await fireEvent.input(search, { target: { value: ' ЛИЧ ' } });
		expect(screen.getAllByRole('option').map((row) => row.textContent?.replace(/\s+/g, ' ').trim())).toEqual(['B Bob Личные']);
		await fireEvent.input(search, { target: { value: ' zzz ' } });
		expect(screen.getByText('Ничего не нашли по «zzz»')).toBeTruthy();
		await fireEvent.input(search, { target: { value: '' } });
		await fireEvent.click(screen.getByRole('option', { name: /#general/ }));
		expect(screen.getByRole('option', { name: /#general/ }).getAttribute('aria-selected')).toBe('true');
		await fireEvent.input(screen.getByPlaceholderText('Добавить сообщение (необязательно)'), { target: { value: '  fyi ' } });
		await fireEvent.click(submit);
		expect(onforward).toHaveBeenCalledWith(targets[0], 'fyi');
	});

	it('reads "Отправляем…" and stays disabled while busy', () => {
		render(ForwardDialog, { message, author, targets, busy: true, error: 'x', onforward: vi.fn(), onclose: vi.fn() });
		expect((screen.getByRole('button', { name: 'Отправляем…' }) as HTMLButtonElement).disabled).toBe(true);
	});
});

describe('ShareDialog', () => {
	it('lists the files and the text and picks a chat at once', async () => {
		const onpick = vi.fn();
		render(ShareDialog, {
			payload: { files: [{ name: 'a.pdf', size: 2048, mime: 'application/pdf', path: '/s/a.pdf' }], text: 'hello' },
			targets,
			onpick,
			onclose: vi.fn()
		});
		expect(screen.getByText('a.pdf')).toBeTruthy();
		expect(screen.getByText('2.0 КБ')).toBeTruthy();
		expect(screen.getByText('hello')).toBeTruthy();
		await fireEvent.click(screen.getByRole('option', { name: /Bob/ }));
		expect(onpick).toHaveBeenCalledWith(targets[1]);
	});
});
