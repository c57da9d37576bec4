import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ServerApi } from '../api/serverApi';
import NewWorkspaceDialog from './NewWorkspaceDialog.svelte';

afterEach(() => document.body.replaceChildren());

beforeEach(() => {
	vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:logo');
	vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
	vi.spyOn(console, 'error').mockImplementation(() => {});
});

function show() {
	const oncreated = vi.fn();
	const onclose = vi.fn();
	const view = render(NewWorkspaceDialog, { token: 'tok', oncreated, onclose });
	const chooser = view.container.querySelector('input[type=file]') as HTMLInputElement;
	const choose = (file: File) => fireEvent.change(chooser, { target: { files: [file] } });
	return { oncreated, onclose, choose, invites: screen.getByPlaceholderText('@username…') as HTMLInputElement };
}

const chipTexts = () => [...document.querySelectorAll('.chip')].map((chip) => chip.firstChild?.textContent?.trim());

describe('NewWorkspaceDialog', () => {
	it('makes chips of typed usernames, once each, and takes the last one back on Backspace', async () => {
		const { invites } = show();
		for (const [typed, key] of [['@Bob', ','], ['carol', ' '], ['BOB', 'Enter']]) {
			await fireEvent.input(invites, { target: { value: typed } });
			await fireEvent.keyDown(invites, { key });
		}
		await fireEvent.input(invites, { target: { value: ' dave ' } });
		await fireEvent.blur(invites);
		expect(chipTexts()).toEqual(['@bob', '@carol', '@dave']);
		expect(invites.value).toBe('');
		await fireEvent.keyDown(invites, { key: 'Backspace' });
		await fireEvent.click(screen.getAllByRole('button', { name: 'Убрать' })[0]);
		expect(chipTexts()).toEqual(['@carol']);
	});

	it('refuses a big or foreign logo, and a swatch drops a chosen one', async () => {
		const { choose } = show();
		await choose(new File([new Uint8Array(2 * 1024 * 1024)], 'big.png', { type: 'image/png' }));
		expect(screen.getByRole('alert').textContent?.trim()).toBe('Файл больше 1 МБ');
		await choose(new File(['gif'], 'a.gif', { type: 'image/gif' }));
		expect(screen.getByRole('alert').textContent?.trim()).toBe('Только PNG, JPG или SVG');
		await choose(new File(['png'], 'a.png', { type: 'image/png' }));
		expect(screen.queryByRole('alert')).toBeNull();
		expect(screen.getByTitle('Загрузить логотип').querySelector('img')?.getAttribute('src')).toBe('blob:logo');
		expect(screen.getByRole('button', { name: 'Цвет #357ae8' }).getAttribute('aria-pressed')).toBe('false');
		await fireEvent.click(screen.getByRole('button', { name: 'Цвет #46b586' }));
		expect(screen.getByTitle('Загрузить логотип').textContent?.trim()).toBe('Q');
		expect(screen.getByRole('button', { name: 'Цвет #46b586' }).getAttribute('aria-pressed')).toBe('true');
		expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:logo');
	});

	it('creates the workspace with the typed invite and its colour; a failed logo upload is silent', async () => {
		const created = { id: 'w9', name: 'Квант!', color: '#357ae8', has_logo: false };
		vi.spyOn(ServerApi, 'createWorkspace').mockResolvedValue(created);
		vi.spyOn(ServerApi, 'uploadWorkspaceLogo').mockRejectedValue(new Error('500: disk full'));
		const { oncreated, onclose, choose, invites } = show();
		await choose(new File(['png'], 'a.png', { type: 'image/png' }));
		await fireEvent.input(screen.getByLabelText('Название'), { target: { value: ' Квант! ' } });
		await fireEvent.input(invites, { target: { value: '@Bob' } });
		await fireEvent.click(screen.getByRole('button', { name: 'Создать воркспейс' }));
		await vi.waitFor(() => expect(onclose).toHaveBeenCalledOnce());
		const sent = vi.mocked(ServerApi.createWorkspace).mock.calls[0][1];
		expect([sent.name, sent.color, sent.invites]).toEqual(['Квант!', '#357ae8', ['bob']]);
		expect(sent.slug).toMatch(/^квант--[0-9a-z]+$/);
		expect(oncreated).toHaveBeenCalledWith(created);
	});

	it('shows a refusal without its status and stays open', async () => {
		vi.spyOn(ServerApi, 'createWorkspace').mockRejectedValue(new Error('409: slug taken'));
		const { onclose } = show();
		await fireEvent.input(screen.getByLabelText('Название'), { target: { value: 'Acme' } });
		await fireEvent.click(screen.getByRole('button', { name: 'Создать воркспейс' }));
		await vi.waitFor(() => expect(screen.getByRole('alert').textContent?.trim()).toBe('slug taken'));
		expect(onclose).not.toHaveBeenCalled();
	});
});
