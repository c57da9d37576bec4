import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MessageHit } from '../api/records';
import { ServerApi } from '../api/serverApi';
import ChatSearch from './ChatSearch.svelte';

const hit = (seq: number, body = `plan number ${seq}`): MessageHit => ({
	message_id: `m${seq}`, channel_id: 'c1', seq, body, author_id: seq % 2 ? 'u2' : 'u-gone', author_username: 'bob',
	author_first_name: '', author_last_name: '', created_at: '2026-01-05T09:00:00Z'
});
const page = (from: number, count: number) => Array.from({ length: count }, (_, i) => hit(from - i));

function deferred<T>() {
	let resolve!: (value: T) => void;
	const promise = new Promise<T>((r) => (resolve = r));
	return { promise, resolve };
}

let search: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
	vi.useFakeTimers();
	search = vi.spyOn(ServerApi, 'searchMessages').mockResolvedValue([]);
});
afterEach(() => {
	vi.useRealTimers();
	vi.restoreAllMocks();
	document.body.replaceChildren();
});

function show(props: { initialQuery?: string; activeMessageId?: string | null; channelId?: string } = {}) {
	const handlers = { onclose: vi.fn(), onquery: vi.fn(), onjump: vi.fn() };
	const view = render(ChatSearch, {
		token: 't',
		channelId: 'c1',
		authors: { u2: { username: 'bob', first_name: 'Bob', last_name: 'Brown', has_avatar: false, avatar_version: 0 } },
		...props,
		...handlers
	});
	const input = screen.getByLabelText('Поиск в этом чате', { selector: 'input' }) as HTMLInputElement;
	return { ...view, ...handlers, input };
}

const type = (input: HTMLInputElement, value: string) => fireEvent.input(input, { target: { value } });
const results = (container: HTMLElement) => container.querySelector('.results')!.textContent!.replace(/\s+/g, ' ').trim();

describe('ChatSearch', () => {
	it('focuses the initial query selected and searches it after the quiet time', async () => {
		search.mockResolvedValue(page(40, 2));
		const { container, input, onquery } = show({ initialQuery: 'plan' });
		expect(document.activeElement).toBe(input);
		expect([input.selectionStart, input.selectionEnd]).toEqual([0, 4]);
		expect(onquery).toHaveBeenCalledWith('plan');
		expect(results(container)).toBe('Ищем…');
		await vi.advanceTimersByTimeAsync(250);
		expect(search).toHaveBeenCalledExactlyOnceWith('t', 'plan', { channelId: 'c1', limit: 30 });
		expect(results(container)).toMatch(/^2 сообщения \?\? @\?\?\? .*plan number 40 ?BB Bob Brown .*plan number 39$/);
		expect([...container.querySelectorAll('mark')].map((m) => m.textContent)).toEqual(['plan', 'plan']);
	});

	it('sends nothing for a query under three characters', async () => {
		const { container, input } = show();
		await type(input, ' ab ');
		await vi.advanceTimersByTimeAsync(1000);
		expect(search).not.toHaveBeenCalled();
		expect(results(container)).toBe('Введите хотя бы три символа.');
	});

	it.each([
		{ count: 30, line: '30 сообщений и ещё' },
		{ count: 29, line: '29 сообщений' },
		{ count: 0, line: 'Ничего не найдено.' }
	])('a first page of $count hits', async ({ count, line }) => {
		search.mockResolvedValue(page(100, count));
		const { container, input } = show();
		await type(input, 'plan');
		await vi.advanceTimersByTimeAsync(250);
		expect(results(container).startsWith(line)).toBe(true);
	});

	it('drops an answer for a query that has changed since', async () => {
		const slow = deferred<MessageHit[]>();
		search.mockReturnValueOnce(slow.promise).mockResolvedValueOnce([hit(5, 'planet five')]);
		const { container, input } = show();
		await type(input, 'plan');
		await vi.advanceTimersByTimeAsync(250);
		await type(input, 'planet');
		await vi.advanceTimersByTimeAsync(250);
		slow.resolve(page(50, 3));
		await vi.advanceTimersByTimeAsync(0);
		expect(results(container)).toMatch(/^1 сообщение .*planet five$/);
	});

	it('empties the hits at once when the channel changes', async () => {
		search.mockResolvedValue(page(9, 2));
		const { container, input, rerender, onquery } = show();
		await type(input, 'plan');
		await vi.advanceTimersByTimeAsync(250);
		expect(container.querySelectorAll('.hit')).toHaveLength(2);
		await rerender({ channelId: 'c2' });
		expect(container.querySelectorAll('.hit')).toHaveLength(0);
		expect(onquery).toHaveBeenLastCalledWith('plan');
		await vi.advanceTimersByTimeAsync(250);
		expect(search).toHaveBeenLastCalledWith('t', 'plan', { channelId: 'c2', limit: 30 });
	});

	it('steps with Enter and the arrows, and loads the next page near the end', async () => {
		search.mockResolvedValueOnce(page(100, 30)).mockResolvedValueOnce(page(70, 5));
		const { container, input, onjump, rerender } = show();
		await type(input, 'plan');
		await vi.advanceTimersByTimeAsync(250);
		await fireEvent.keyDown(input, { key: 'Enter' });
		expect(onjump).toHaveBeenLastCalledWith(hit(100));
		await rerender({ activeMessageId: 'm100' });
		expect(container.querySelector('.hit.active')?.getAttribute('data-message-id')).toBe('m100');
		await fireEvent.keyDown(input, { key: 'Enter' });
		expect(onjump).toHaveBeenLastCalledWith(hit(99));
		await fireEvent.keyDown(input, { key: 'ArrowUp' });
		await fireEvent.keyDown(input, { key: 'ArrowUp' });
		// Clamped at the first hit.
		expect(onjump).toHaveBeenLastCalledWith(hit(100));
		expect(search).toHaveBeenCalledTimes(1);

		await rerender({ activeMessageId: 'm74' }); // the 27th of 30
		await fireEvent.keyDown(input, { key: 'ArrowDown' });
		expect(onjump).toHaveBeenLastCalledWith(hit(73));
		await vi.advanceTimersByTimeAsync(0);
		expect(search).toHaveBeenLastCalledWith('t', 'plan', { channelId: 'c1', beforeSeq: 71, limit: 30 });
		expect(container.querySelectorAll('.hit')).toHaveLength(35);
		expect(results(container).startsWith('35 сообщений ')).toBe(true);
		expect(results(container).startsWith('35 сообщений и ещё')).toBe(false);
	});

	it('loads the next page when scrolled near the end, and drops it once the query changed', async () => {
		const more = deferred<MessageHit[]>();
		search.mockResolvedValueOnce(page(100, 30)).mockReturnValueOnce(more.promise);
		const { container, input } = show();
		await type(input, 'plan');
		await vi.advanceTimersByTimeAsync(250);
		const area = container.querySelector('.results') as HTMLElement;
		Object.defineProperties(area, { scrollHeight: { value: 1000 }, clientHeight: { value: 400 }, scrollTop: { value: 480, writable: true } });
		await fireEvent.scroll(area);
		expect(search).toHaveBeenCalledTimes(2);
		expect(results(container).endsWith('Ещё…')).toBe(true);
		await type(input, 'plant');
		more.resolve(page(70, 30));
		await vi.advanceTimersByTimeAsync(0);
		expect(container.querySelectorAll('.hit')).toHaveLength(30);
	});

	it('clears, closes, and logs a failed search leaving the hits shown', async () => {
		const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
		search.mockResolvedValueOnce(page(9, 2)).mockRejectedValueOnce(new Error('down'));
		const { container, input, onclose } = show();
		expect(screen.queryByText('Очистить')).toBeNull();
		await type(input, 'plan');
		await vi.advanceTimersByTimeAsync(250);
		await type(input, 'plan n');
		await vi.advanceTimersByTimeAsync(250);
		expect(errors).toHaveBeenCalledWith('the chat search failed', expect.any(Error));
		expect(container.querySelectorAll('.hit')).toHaveLength(2);
		await fireEvent.click(screen.getByText('Очистить'));
		expect(input.value).toBe('');
		await fireEvent.keyDown(input, { key: 'Escape' });
		await fireEvent.click(screen.getByLabelText('Закрыть поиск'));
		expect(onclose).toHaveBeenCalledTimes(2);
	});
});
