import { afterEach, describe, expect, it, vi } from 'vitest';
import { attachment, freshPage, serveLinks } from './testing';

let lib: Awaited<ReturnType<typeof freshPage>>['lib'];

const items = [attachment('p1', 'photo', { filename: 'one.png' }), attachment('v', 'video', { filename: '' }), attachment('p3', 'photo', { filename: 'three.png' })];

async function open(index: number, list = items) {
	lib = (await freshPage()).lib;
	const { default: Lightbox } = await import('./Lightbox.svelte');
	const onclose = vi.fn();
	const onnavigate = vi.fn();
	const view = lib.render(Lightbox, { items: list, index, token: 'tok', onclose, onnavigate });
	return { ...view, onclose, onnavigate };
}

afterEach(() => lib?.cleanup());

const button = (name: string) => lib.screen.getByRole('button', { name }) as HTMLButtonElement;

describe('Lightbox', () => {
	it.each([
		['ArrowRight on the last item does nothing', 2, 'ArrowRight', []],
		['ArrowLeft on the first item does nothing', 0, 'ArrowLeft', []],
		['ArrowRight goes on', 0, 'ArrowRight', [1]],
		['ArrowLeft goes back', 2, 'ArrowLeft', [1]]
	])('%s', async (_name, index, key, expected) => {
		serveLinks(['p1', 'v', 'p3']);
		const { onnavigate } = await open(index);
		await lib.fireEvent.keyDown(window, { key });
		expect(onnavigate.mock.calls.map(([i]) => i)).toEqual(expected);
	});

	it('disables previous at the first item and next at the last', async () => {
		serveLinks(['p1', 'p3']);
		const view = await open(0);
		expect([button('Предыдущее').disabled, button('Следующее').disabled]).toEqual([true, false]);
		await view.rerender({ index: 2 });
		expect([button('Предыдущее').disabled, button('Следующее').disabled]).toEqual([false, true]);
	});

	it('closes by Escape, the close button and the backdrop itself, not by a click on the picture', async () => {
		serveLinks(['p1']);
		const { onclose } = await open(0);
		const picture = await lib.screen.findByAltText('one.png');
		await lib.fireEvent.click(picture);
		expect(onclose).not.toHaveBeenCalled();
		await lib.fireEvent.keyDown(window, { key: 'Escape' });
		await lib.fireEvent.click(button('Закрыть'));
		await lib.fireEvent.click(lib.screen.getByRole('dialog'));
		expect(onclose).toHaveBeenCalledTimes(3);
	});

	it('labels an unnamed item "Вложение" and offers no navigation for one item', async () => {
		serveLinks(['v']);
		await open(0, [items[1]]);
		expect(lib.screen.getByRole('dialog', { name: 'Вложение' })).toBeTruthy();
		expect(lib.screen.queryByRole('button', { name: 'Следующее' })).toBeNull();
	});

	it('says "Загрузка…" while the source comes and "Не удалось загрузить" when it cannot be had', async () => {
		let refuse: (r: Response) => void = () => {};
		serveLinks([], { 'GET /attachments/p1/link': () => new Promise((resolve) => (refuse = resolve)) });
		await open(0, [items[0]]);
		expect(lib.screen.getByText('Загрузка…')).toBeTruthy();
		refuse(new Response('gone', { status: 404 }));
		await lib.screen.findByText('Не удалось загрузить');
	});

	it('plays an animation looped and muted, and resumes a video that failed where it was', async () => {
		const sent = serveLinks(['a', 'v']);
		const view = await open(0, [attachment('a', 'animation'), attachment('v', 'video')]);
		const animation = await vi.waitFor(() => {
			const element = view.container.querySelector('video');
			if (!element) throw new Error('no video yet');
			return element;
		});
		expect([animation.loop, animation.muted, animation.autoplay, animation.controls]).toEqual([true, true, true, true]);

		await view.rerender({ index: 1 });
		const video = await vi.waitFor(() => {
			const element = view.container.querySelector('video')!;
			expect(element.getAttribute('src')).toBe('/files/v?v=original');
			return element;
		});
		video.currentTime = 12;
		await lib.fireEvent.error(video);
		// The link was still good: the same element reloads its URL.
		expect(view.container.querySelector('video')).toBe(video);
		expect(sent.filter((r) => r.path === '/attachments/v/link')).toHaveLength(1);
	});

	it('makes a video anew from a fresh link after an error, and seeks to where it failed', async () => {
		const stale = () => Response.json({ url: `/files/v?n=${Math.random()}`, expires_at: '2000-01-01T00:00:00Z' });
		const sent = serveLinks([], { 'GET /attachments/v/link': stale });
		const view = await open(0, [attachment('v', 'video')]);
		const first = await vi.waitFor(() => {
			const element = view.container.querySelector('video');
			if (!element) throw new Error('no video yet');
			return element;
		});
		first.currentTime = 12;
		await lib.fireEvent.error(first);
		const second = await vi.waitFor(() => {
			const element = view.container.querySelector('video');
			if (!element || element === first) throw new Error('not remade yet');
			return element;
		});
		expect(sent).toHaveLength(2);
		await lib.fireEvent.loadedMetadata(second);
		expect(second.currentTime).toBe(12);
	});
});
