import { afterEach, describe, expect, it, vi } from 'vitest';
import { attachment, freshPage, serveLinks } from './testing';

let lib: Awaited<ReturnType<typeof freshPage>>['lib'];

async function show(attachments: ReturnType<typeof attachment>[]) {
	lib = (await freshPage()).lib;
	const { default: AttachmentView } = await import('./AttachmentView.svelte');
	return lib.render(AttachmentView, { attachments, token: 'tok' });
}

afterEach(() => lib?.cleanup());

const images = (root: ParentNode) => [...root.querySelectorAll('img')].map((img) => img.getAttribute('src'));

describe('AttachmentView', () => {
	it('shows a sticker, a voice note, a two-tile grid and a file card, in that order', async () => {
		serveLinks(['s', 'p1', 'p2']);
		const { container } = await show([
			attachment('pdf', 'file', { filename: 'report.pdf', size: 1536 }),
			attachment('p1', 'photo'),
			attachment('v', 'voice', { waveform: [10, 200], duration_ms: 4000 }),
			attachment('p2', 'photo'),
			attachment('s', 'sticker')
		]);
		const parts = [...container.querySelector('.attachments')!.children].map((el) => el.className.split(' ')[0]);
		expect(parts).toEqual(['sticker', 'voice', 'grid', 'card']);
		expect(container.querySelector('.grid')!.classList.contains('single')).toBe(false);
		await vi.waitFor(() => expect(images(container)).toEqual(['/files/s?v=original', '/files/p1?v=thumb', '/files/p2?v=thumb']));
		expect(lib.screen.getByAltText('стикер')).toBeTruthy();
		expect(lib.screen.getByRole('button', { name: /report\.pdf/ }).textContent).toMatch('1.5 КБ');
	});

	it('files an infected photo as a disabled card without download mark or status word; drops a failed voice note', async () => {
		serveLinks([]);
		const { container } = await show([
			attachment('p', 'photo', { status: 'infected', filename: 'cat.png', size: 100 }),
			attachment('v', 'voice', { status: 'failed' })
		]);
		const card = lib.screen.getByRole('button', { name: /cat\.png/ }) as HTMLButtonElement;
		expect([card.disabled, card.querySelector('.meta')!.textContent, card.querySelector('.download')]).toEqual([true, '100 Б', null]);
		expect(container.querySelector('.voice')).toBeNull();
		expect(container.querySelector('.grid')).toBeNull();
	});

	it.each([
		['scanning', '2.0 КБ · проверяется', true, false],
		['processing', '2.0 КБ · обрабатывается', true, false],
		['failed', '2.0 КБ · не удалось обработать', false, true]
	])('marks a %s file', async (status, text, mark, disabled) => {
		serveLinks([]);
		await show([attachment('a', 'file', { status, filename: 'a.zip' })]);
		const card = lib.screen.getByRole('button', { name: /a\.zip/ }) as HTMLButtonElement;
		expect(card.querySelector('.meta')!.textContent).toBe(text);
		expect([card.querySelector('.download') !== null, card.disabled]).toEqual([mark, disabled]);
	});

	it('shows a file name isolated, with the extension its name really ends in', async () => {
		serveLinks([]);
		await show([attachment('a', 'file', { filename: 'invoice\u202efdp.exe' }), attachment('b', 'file', { filename: 'notes' })]);
		const names = [...document.querySelectorAll('.card .name')].map((name) =>
			[...name.children].map((part) => [part.tagName, part.textContent])
		);
		expect(names).toEqual([
			[['BDI', 'invoice\u202efdp'], ['BDI', '.exe']],
			[['BDI', 'notes'], ['BDI', '']]
		]);
	});

	it('saves a file through its link, and only logs a failed save', async () => {
		const sent = serveLinks(['a']);
		vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		await show([attachment('a', 'file', { filename: 'a.zip' }), attachment('b', 'file', { filename: 'b.zip' })]);
		await lib.fireEvent.click(lib.screen.getByRole('button', { name: /a\.zip/ }));
		await lib.fireEvent.click(lib.screen.getByRole('button', { name: /b\.zip/ }));
		await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('the attachment did not download', expect.any(Error)));
		expect(sent.map((r) => r.path)).toEqual(['/attachments/a/link', '/attachments/b/link']);
	});

	it('shows a processing video with its poster and badge, closed to clicks but reachable from a ready neighbour', async () => {
		serveLinks(['p', 'vid']);
		const { container } = await show([
			attachment('p', 'photo', { filename: 'p.png' }),
			attachment('vid', 'video', { status: 'processing', thumb: 'vid-thumb', filename: 'clip.mp4' })
		]);
		const videoTile = lib.screen.getByRole('button', { name: 'clip.mp4' }) as HTMLButtonElement;
		expect([videoTile.disabled, videoTile.querySelector('.state-badge')?.textContent]).toEqual([true, 'обрабатывается…']);
		await vi.waitFor(() => expect(videoTile.querySelector('img')?.getAttribute('src')).toBe('/files/vid?v=thumb'));

		await lib.fireEvent.click(lib.screen.getByRole('button', { name: 'p.png' }));
		const dialog = await lib.screen.findByRole('dialog', { name: 'p.png' });
		await vi.waitFor(() => expect(dialog.querySelector('img')?.getAttribute('src')).toBe('/files/p?v=original'));
		await lib.fireEvent.keyDown(window, { key: 'ArrowRight' });
		await lib.screen.findByRole('dialog', { name: 'clip.mp4' });
		await vi.waitFor(() => expect(container.ownerDocument.querySelector('video')?.getAttribute('src')).toBe('/files/vid?v=original'));
	});

	it('shows a scanning tile without a poster as a placeholder with its badge, a single tile alone', async () => {
		serveLinks([]);
		const { container } = await show([attachment('a', 'animation', { status: 'scanning' })]);
		const tile = container.querySelector('.grid.single .tile')!;
		expect([tile.querySelector('img'), tile.querySelector('.state-badge')?.textContent]).toEqual([null, 'проверяется…']);
	});

	it('marks a photo whose thumbnail cannot be had as broken, and retries a thumbnail that fails to load', async () => {
		serveLinks(['ok'], { 'GET /attachments/gone/link': () => new Response('no', { status: 404 }) });
		const { container } = await show([attachment('gone', 'photo'), attachment('ok', 'photo')]);
		await vi.waitFor(() => expect(container.querySelector('.broken')).not.toBeNull());
		const image = await vi.waitFor(() => {
			const element = container.querySelector('img');
			if (!element) throw new Error('no thumbnail yet');
			return element;
		});
		const setAttribute = vi.spyOn(image, 'setAttribute');
		await lib.fireEvent.error(image);
		expect(setAttribute).toHaveBeenCalledWith('src', '/files/ok?v=thumb');
	});
});
