import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Profile } from '../api/records';
import { ServerApi } from '../api/serverApi';
import ProfileEditor from './ProfileEditor.svelte';

const profile: Profile = {
	id: 'u-ann',
	username: 'ann',
	first_name: 'Ann',
	last_name: '',
	has_avatar: false,
	presence_mode: 'online',
	status_emoji: '🎧',
	status_text: 'В фокусе'
};

let upload: ReturnType<typeof vi.spyOn>;
let update: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
	upload = vi.spyOn(ServerApi, 'uploadAvatar').mockResolvedValue(undefined);
	update = vi.spyOn(ServerApi, 'updateMe').mockImplementation(async () => ({ ...profile, status_text: 'saved' }));
});
afterEach(() => {
	vi.restoreAllMocks();
	vi.useRealTimers();
	document.body.replaceChildren();
});

function open(start: Profile = profile) {
	const onclose = vi.fn();
	const onsaved = vi.fn();
	const view = render(ProfileEditor, { token: 't', profile: start, avatarVersion: 3, onclose, onsaved });
	const chooser = view.container.ownerDocument.querySelector('input[type=file]') as HTMLInputElement;
	const pick = (file: File) => fireEvent.change(chooser, { target: { files: [file] } });
	return { onclose, onsaved, chooser, pick };
}

const fileOf = (type: string, size: number) => new File([new Uint8Array(size)], 'picture', { type });

describe('ProfileEditor', () => {
	it('starts from the profile’s status and offers only png and jpeg', () => {
		const { chooser } = open();
		expect((screen.getByLabelText('Статус') as HTMLInputElement).value).toBe('В фокусе');
		expect((screen.getByLabelText('Эмодзи') as HTMLInputElement).value).toBe('🎧');
		expect((screen.getByLabelText('Очистить через') as HTMLSelectElement).value).toBe('never');
		expect(chooser.accept).toBe('image/png,image/jpeg');
		expect(screen.queryByRole('button', { name: 'Удалить' })).toBeNull();
	});

	it.each([
		['a GIF', 'image/gif', 100, 'Только PNG или JPG'],
		['a 6 MB PNG', 'image/png', 6 * 1024 * 1024, 'Файл больше 5 МБ']
	])('refuses %s with its reason and sends nothing', async (_, type, size, reason) => {
		const { pick } = open();
		await pick(fileOf(type, size));
		expect(screen.getByRole('alert').textContent).toBe(reason);
		expect(upload).not.toHaveBeenCalled();
	});

	it('uploads a picture, and "Отмена" still tells the page of it without saving the status', async () => {
		const { pick, onsaved, onclose } = open();
		const file = fileOf('image/png', 100);
		await pick(file);
		await vi.waitFor(() => expect(screen.getByRole('button', { name: 'Удалить' })).toBeTruthy());
		expect(upload).toHaveBeenCalledWith('t', file);
		await fireEvent.click(screen.getByRole('button', { name: 'Отмена' }));
		expect(onsaved).toHaveBeenCalledWith({ ...profile, has_avatar: true }, true);
		expect(onclose).toHaveBeenCalledOnce();
		expect(update).not.toHaveBeenCalled();
	});

	it('removes a picture and tells the page on closing; without a change closing tells nothing', async () => {
		const remove = vi.spyOn(ServerApi, 'deleteAvatar').mockResolvedValue(undefined);
		const first = open({ ...profile, has_avatar: true });
		await fireEvent.click(screen.getByRole('button', { name: 'Удалить' }));
		await vi.waitFor(() => expect(screen.queryByRole('button', { name: 'Удалить' })).toBeNull());
		expect(remove).toHaveBeenCalledWith('t');
		await fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
		expect(first.onsaved).toHaveBeenCalledWith({ ...profile, has_avatar: false }, true);
		document.body.replaceChildren();

		const second = open();
		await fireEvent.click(screen.getByRole('button', { name: 'Отмена' }));
		expect(second.onsaved).not.toHaveBeenCalled();
		expect(second.onclose).toHaveBeenCalledOnce();
	});

	it('shows an upload failure without "Error: " and stays open', async () => {
		upload.mockRejectedValue(new Error('413: too large'));
		const { pick, onclose } = open();
		await pick(fileOf('image/jpeg', 100));
		await vi.waitFor(() => expect(screen.getByRole('alert').textContent).toBe('413: too large'));
		expect(onclose).not.toHaveBeenCalled();
	});

	it('saves a preset with its expiry ahead of now, and reports the picture changed before it', async () => {
		const { pick, onsaved, onclose } = open();
		await pick(fileOf('image/png', 100));
		await vi.waitFor(() => expect(screen.getByRole('button', { name: 'Удалить' })).toBeTruthy());
		await fireEvent.click(screen.getByRole('button', { name: '🗓 На встрече · 1 ч' }));
		expect((screen.getByLabelText('Очистить через') as HTMLSelectElement).value).toBe('1h');
		vi.useFakeTimers({ now: new Date('2026-03-01T10:00:00.000Z'), toFake: ['Date'] });
		await fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
		await vi.waitFor(() => expect(onclose).toHaveBeenCalledOnce());
		expect(update).toHaveBeenCalledWith('t', { status_emoji: '🗓', status_text: 'На встрече', status_expires_at: '2026-03-01T11:00:00.000Z' });
		expect(onsaved).toHaveBeenCalledWith({ ...profile, status_text: 'saved' }, true);
	});

	it('clears the status for a blank text and keeps the dialog open on a failure', async () => {
		update.mockRejectedValueOnce(new Error('Error: 500: down'));
		const { onclose } = open();
		await fireEvent.input(screen.getByLabelText('Статус'), { target: { value: '   ' } });
		await fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));
		await vi.waitFor(() => expect(screen.getByRole('alert').textContent).toBe('500: down'));
		expect(update).toHaveBeenCalledWith('t', { clear_status: true });
		expect(onclose).not.toHaveBeenCalled();
	});
});
