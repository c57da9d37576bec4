import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { answerFetch } from '../testing/fakeFetch';
import VerifyEmail from './VerifyEmail.svelte';

const AUTH = { token: 't', user: { id: 'u-dan', username: 'dan' }, expires_in: 900 };

function renderVerify() {
	const props = { email: 'dan@example.test', onverified: vi.fn(), onchangeemail: vi.fn(), onsignin: vi.fn() };
	const { container } = render(VerifyEmail, props);
	const boxes = () => [...container.querySelectorAll<HTMLInputElement>('input')];
	return { props, boxes, values: () => boxes().map((box) => box.value) };
}

afterEach(() => {
	cleanup();
	vi.useRealTimers();
});

describe('VerifyEmail', () => {
	it('tells where the code went and offers the two ways back', async () => {
		const { props } = renderVerify();
		expect(screen.getByRole('heading').textContent).toBe('Проверьте почту');
		expect(screen.getByText('dan@example.test').tagName).toBe('B');
		await fireEvent.click(screen.getByRole('button', { name: 'Изменить адрес' }));
		await fireEvent.click(screen.getByRole('button', { name: 'Войти в другой аккаунт' }));
		expect([props.onchangeemail.mock.calls.length, props.onsignin.mock.calls.length]).toEqual([1, 1]);
	});

	it('fills every box from a code pasted into the first and submits it once', async () => {
		const sent = answerFetch({ 'POST /auth/verify-code': () => Response.json(AUTH) });
		const { props, boxes, values } = renderVerify();
		expect(boxes()[0].autocomplete).toBe('one-time-code');
		expect(boxes().slice(1).map((box) => box.autocomplete)).toEqual(Array(5).fill('off'));
		await fireEvent.input(boxes()[0], { target: { value: '123456' } });
		expect(values()).toEqual(['1', '2', '3', '4', '5', '6']);
		await vi.waitFor(() => expect(props.onverified).toHaveBeenCalledWith(AUTH));
		expect(sent.map((r) => r.body)).toEqual([{ email: 'dan@example.test', code: '123456', device: expect.any(Object) }]);
	});

	it('spreads a code pasted into the fourth box over the boxes from there', async () => {
		const sent = answerFetch({});
		const { boxes, values } = renderVerify();
		await fireEvent.input(boxes()[3], { target: { value: '123456' } });
		expect(values()).toEqual(['', '', '', '1', '2', '3']);
		expect(document.activeElement).toBe(boxes()[5]);
		expect(boxes()[3].classList.contains('filled')).toBe(true);
		expect(boxes()[0].classList.contains('filled')).toBe(false);
		expect(screen.getByRole('button', { name: 'Подтвердить' })).toHaveProperty('disabled', true);
		expect(sent).toEqual([]);
	});

	it('moves between boxes while typing, on Backspace in an empty box and on the arrow keys', async () => {
		answerFetch({});
		const { boxes, values } = renderVerify();
		boxes()[0].focus();
		await fireEvent.input(boxes()[0], { target: { value: '4' } });
		expect(document.activeElement).toBe(boxes()[1]);
		await fireEvent.input(boxes()[1], { target: { value: 'x' } });
		expect(values().slice(0, 2)).toEqual(['4', '']);
		await fireEvent.keyDown(boxes()[1], { key: 'Backspace' });
		expect(document.activeElement).toBe(boxes()[0]);
		expect(values()[0]).toBe('');
		await fireEvent.keyDown(boxes()[0], { key: 'ArrowRight' });
		expect(document.activeElement).toBe(boxes()[1]);
		await fireEvent.keyDown(boxes()[1], { key: 'ArrowLeft' });
		expect(document.activeElement).toBe(boxes()[0]);
		await fireEvent.keyDown(boxes()[0], { key: 'ArrowLeft' });
		expect(document.activeElement).toBe(boxes()[0]);
	});

	it('shows only the error text of a refusal, empties the boxes and focuses the first', async () => {
		answerFetch({ 'POST /auth/verify-code': () => Response.json({ error: 'Неверный код', code: 'bad_code' }, { status: 400 }) });
		const { props, boxes, values } = renderVerify();
		await fireEvent.input(boxes()[0], { target: { value: '999999' } });
		expect((await screen.findByRole('alert')).textContent?.trim()).toBe('Неверный код');
		expect(values()).toEqual(Array(6).fill(''));
		await vi.waitFor(() => expect(document.activeElement).toBe(boxes()[0]));
		expect(props.onverified).not.toHaveBeenCalled();
		await fireEvent.input(boxes()[0], { target: { value: '1' } });
		expect(screen.queryByRole('alert')).toBeNull();
	});

	it('offers a new code after 60 s and counts again after sending one', async () => {
		vi.useFakeTimers();
		const sent = answerFetch({ 'POST /auth/resend-code': () => new Response(null, { status: 204 }) });
		renderVerify();
		expect(screen.getByText(/Отправить снова/).textContent).toBe('Отправить снова · 1:00');
		await vi.advanceTimersByTimeAsync(1000);
		expect(screen.getByText(/Отправить снова/).textContent).toBe('Отправить снова · 0:59');
		expect(screen.queryByRole('button', { name: 'Отправить снова' })).toBeNull();
		await vi.advanceTimersByTimeAsync(59_000);
		await fireEvent.click(screen.getByRole('button', { name: 'Отправить снова' }));
		await vi.advanceTimersByTimeAsync(0);
		expect(sent).toEqual([{ method: 'POST', path: '/auth/resend-code', body: { email: 'dan@example.test' } }]);
		expect(screen.getByText(/Отправить снова/).textContent).toBe('Отправить снова · 1:00');
	});

	it('shows a refused resend and keeps the offer', async () => {
		vi.useFakeTimers();
		answerFetch({ 'POST /auth/resend-code': () => Response.json({ error: 'Слишком часто' }, { status: 429 }) });
		renderVerify();
		await vi.advanceTimersByTimeAsync(60_000);
		await fireEvent.click(screen.getByRole('button', { name: 'Отправить снова' }));
		await vi.advanceTimersByTimeAsync(0);
		expect(screen.getByRole('alert').textContent?.trim()).toBe('Слишком часто');
		expect(screen.getByRole('button', { name: 'Отправить снова' })).toBeTruthy();
	});
});
