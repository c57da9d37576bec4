import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import NewChannelDialog from './NewChannelDialog.svelte';

afterEach(() => document.body.replaceChildren());

function show(oncreate = vi.fn(async () => {})) {
	const onclose = vi.fn();
	render(NewChannelDialog, { oncreate, onclose });
	return { oncreate, onclose, name: screen.getByLabelText('Название') as HTMLInputElement, submit: screen.getByRole('button', { name: 'Создать' }) };
}

describe('NewChannelDialog', () => {
	it('refuses a name with a space and sends a good one lower-cased with the chosen kind', async () => {
		const { oncreate, onclose, name, submit } = show();
		expect(document.activeElement).toBe(name);
		expect((submit as HTMLButtonElement).disabled).toBe(true);
		await fireEvent.input(name, { target: { value: 'dev team' } });
		await fireEvent.click(submit);
		expect(oncreate).not.toHaveBeenCalled();
		expect(screen.getByRole('alert').textContent).toBe('Строчные буквы, цифры и дефисы');

		await fireEvent.input(name, { target: { value: ' Dev-Team ' } });
		await fireEvent.click(screen.getByLabelText(/Broadcast/));
		await fireEvent.click(submit);
		await vi.waitFor(() => expect(onclose).toHaveBeenCalledOnce());
		expect(oncreate).toHaveBeenCalledWith('dev-team', 'broadcast');
	});

	it('stays open with the failure’s text', async () => {
		const { onclose, name, submit } = show(vi.fn(async () => Promise.reject(new Error('409: exists'))));
		await fireEvent.input(name, { target: { value: 'general' } });
		await fireEvent.click(submit);
		await vi.waitFor(() => expect(screen.getByRole('alert').textContent).toBe('409: exists'));
		expect(onclose).not.toHaveBeenCalled();
		expect(name.value).toBe('general');
	});
});
