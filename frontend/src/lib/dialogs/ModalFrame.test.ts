import { fireEvent, render, screen } from '@testing-library/svelte';
import { createRawSnippet } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import ModalFrame from './ModalFrame.svelte';

afterEach(() => document.body.replaceChildren());

const body = createRawSnippet(() => ({ render: () => '<p class="inside">content <input aria-label="inside" /></p>' }));

describe('ModalFrame', () => {
	it('closes by its button, Escape and a click on the backdrop itself, not inside the dialog', async () => {
		const onclose = vi.fn();
		const { container } = render(ModalFrame, { title: 'Создать канал', onclose, children: body });
		const dialog = screen.getByRole('dialog', { name: 'Создать канал' });
		expect(dialog.style.width).toBe('440px');
		await fireEvent.click(container.querySelector('.inside')!);
		await fireEvent.click(dialog);
		expect(onclose).not.toHaveBeenCalled();
		await fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
		await fireEvent.keyDown(window, { key: 'Escape' });
		await fireEvent.click(container.querySelector('.backdrop')!);
		expect(onclose).toHaveBeenCalledTimes(3);
	});

	it('closes on Escape typed in a field it covers (a click that opened it may leave the focus there)', async () => {
		const onclose = vi.fn();
		const covered = document.body.appendChild(document.createElement('textarea'));
		render(ModalFrame, { title: 'О программе', onclose, children: body });
		covered.focus();
		await fireEvent.keyDown(covered, { key: 'Escape' });
		expect(onclose).toHaveBeenCalledTimes(1);
	});

	it('without Escape from outside, leaves Escape typed in a field it covers to that field, and closes on one typed inside it', async () => {
		const onclose = vi.fn();
		const covered = document.body.appendChild(document.createElement('textarea'));
		render(ModalFrame, { title: 'Отправить в Quelt', onclose, escapeFromOutside: false, children: body });
		covered.focus();
		await fireEvent.keyDown(covered, { key: 'Escape' });
		expect(onclose).not.toHaveBeenCalled();
		const inside = screen.getByRole('textbox', { name: 'inside' });
		inside.focus();
		await fireEvent.keyDown(inside, { key: 'Escape' });
		expect(onclose).toHaveBeenCalledTimes(1);
	});
});
