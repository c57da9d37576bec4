import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answerFetch, type Answer } from '../testing/fakeFetch';
import { freshPage } from './testing';

let lib: Awaited<ReturnType<typeof freshPage>>['lib'];

const PACKS = [
	{ id: 'p-1', title: 'Basic', stickers: [{ id: 's-sun', emoji: '☀️' }, { id: 's-leaf', emoji: null }] },
	{ id: 'p-2', title: 'Empty', stickers: [] }
];

beforeEach(() => {
	URL.createObjectURL = (blob: Blob) => `blob:${(blob as Blob & { id?: string }).size}`;
});

afterEach(() => lib?.cleanup());

async function open(routes: Record<string, Answer>, { direct = false } = {}) {
	const workspaceId = direct ? undefined : 'w-1';
	const sent = answerFetch({ 'GET /stickers/s-sun/content': () => new Response('sun'), 'GET /stickers/s-leaf/content': () => new Response('leaf!'), ...routes });
	lib = (await freshPage()).lib;
	const { default: StickerPicker } = await import('./StickerPicker.svelte');
	const onpick = vi.fn();
	const onclose = vi.fn();
	lib.render(StickerPicker, { token: 'tok', workspaceId, onpick, onclose });
	return { sent, onpick, onclose };
}

const packs: Answer = () => Response.json(PACKS);
const favorites = (list: unknown[]): Answer => () => Response.json(list);

describe('StickerPicker', () => {
	it('loads, then shows the favourites and each pack that has stickers', async () => {
		await open({ 'GET /workspaces/w-1/sticker-packs': packs, 'GET /me/favorites': favorites([{ sticker: { id: 's-leaf', emoji: null } }, { sticker: null }]) });
		expect(lib.screen.getByText('Загрузка…')).toBeTruthy();
		const headings = await lib.screen.findAllByRole('heading');
		expect(headings.map((h) => h.textContent)).toEqual(['Избранное', 'Basic']);
		expect(lib.screen.getAllByRole('img', { name: 'стикер' })).toHaveLength(2);
		await vi.waitFor(() => expect(lib.screen.getByAltText('☀️').getAttribute('title')).toBe('☀️'));
		const stars = lib.screen.getAllByRole('button', { name: 'В избранное' });
		expect(stars.map((star) => star.classList.contains('active'))).toEqual([false, true]);
	});

	it('asks for no packs in a direct conversation, and says when there are no stickers', async () => {
		const { sent } = await open({ 'GET /me/favorites': favorites([]) }, { direct: true });
		await lib.screen.findByText('Стикеров пока нет');
		expect(sent.map((r) => r.path)).toEqual(['/me/favorites?kind=sticker']);
	});

	it('shows a failure without a leading "Error: "', async () => {
		await open({ 'GET /workspaces/w-1/sticker-packs': () => new Response('boom', { status: 500 }), 'GET /me/favorites': favorites([]) });
		await lib.screen.findByText('500: boom');
	});

	it('picks by click, Enter or Space, then closes; Escape and the backdrop close', async () => {
		const { onpick, onclose } = await open({ 'GET /workspaces/w-1/sticker-packs': packs, 'GET /me/favorites': favorites([]) });
		await lib.screen.findByText('Basic');
		const [sun, leaf] = lib.screen.getAllByRole('button').filter((el) => el.getAttribute('tabindex') === '0');
		await lib.fireEvent.click(sun);
		await lib.fireEvent.keyDown(leaf, { key: 'Enter' });
		await lib.fireEvent.keyDown(leaf, { key: ' ' });
		await lib.fireEvent.keyDown(leaf, { key: 'a' });
		expect(onpick.mock.calls).toEqual([['s-sun'], ['s-leaf'], ['s-leaf']]);
		expect(onclose).toHaveBeenCalledTimes(3);
		await lib.fireEvent.keyDown(window, { key: 'Escape' });
		await lib.fireEvent.click(document.querySelector('.backdrop')!);
		await lib.fireEvent.click(lib.screen.getByRole('dialog'));
		expect(onclose).toHaveBeenCalledTimes(5);
	});

	it('adds a favourite by its star without choosing it, once; a failure is only logged', async () => {
		let status = 200;
		const { sent, onpick } = await open({
			'GET /workspaces/w-1/sticker-packs': packs,
			'GET /me/favorites': favorites([]),
			'POST /me/favorites': () => new Response('{}', { status })
		});
		await lib.screen.findByText('Basic');
		const [sunStar] = lib.screen.getAllByRole('button', { name: 'В избранное' });
		await lib.fireEvent.click(sunStar);
		await lib.screen.findByText('Избранное');
		await lib.fireEvent.click(sunStar);
		await vi.waitFor(() => expect(sent.filter((r) => r.method === 'POST')).toHaveLength(2));
		expect(lib.screen.getAllByAltText('☀️')).toHaveLength(2);
		expect(sunStar.classList.contains('active')).toBe(true);
		expect(onpick).not.toHaveBeenCalled();
		status = 500;
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		await lib.fireEvent.click(lib.screen.getAllByRole('button', { name: 'В избранное' })[1]);
		await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('adding to favourites failed', expect.any(Error)));
		expect(sent.filter((r) => r.method === 'POST').map((r) => r.body)).toEqual([
			{ kind: 'sticker', sticker_id: 's-sun' }, { kind: 'sticker', sticker_id: 's-sun' }, { kind: 'sticker', sticker_id: 's-leaf' }
		]);
	});
});
