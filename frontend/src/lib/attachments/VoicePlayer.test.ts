import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { countObjectUrls, enterShell, type MediaModules } from '../media/testing/mediaModules';
import { attachment, freshPage, serveLinks } from './testing';

let lib: Awaited<ReturnType<typeof freshPage>>['lib'];
let played: HTMLMediaElement[];

beforeEach(() => {
	played = [];
	vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(async function (this: HTMLMediaElement) {
		played.push(this);
		this.dispatchEvent(new Event('play'));
	});
	vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(function (this: HTMLMediaElement) {
		this.dispatchEvent(new Event('pause'));
	});
});

afterEach(() => lib?.cleanup());

const note = (extra = {}) => attachment('vn', 'voice', { waveform: [0, 128, 255, 64], duration_ms: 8000, ...extra });

async function show(voice = note()) {
	lib = (await freshPage()).lib;
	const { default: VoicePlayer } = await import('./VoicePlayer.svelte');
	const view = lib.render(VoicePlayer, { attachment: voice, token: 'tok' });
	return { ...view, audio: view.container.querySelector('audio')! };
}

function withDuration(audio: HTMLAudioElement, seconds: number) {
	Object.defineProperty(audio, 'duration', { configurable: true, value: seconds });
	audio.dispatchEvent(new Event('loadedmetadata'));
}

const slider = () => lib.screen.getByRole('slider', { name: 'Перемотка' });

function clickBarsAt(fraction: number) {
	const bars = slider();
	vi.spyOn(bars, 'getBoundingClientRect').mockReturnValue({ left: 100, width: 200 } as DOMRect);
	return lib.fireEvent.click(bars, { clientX: 100 + fraction * 200 });
}

describe('VoicePlayer', () => {
	it('in a shell, holds its sound while mounted: the link cache revokes it only once the player is gone', async () => {
		const { revoked } = countObjectUrls();
		const { audio, unmount } = await show();
		// The modules the player imported after the page was made fresh.
		const media = { transport: await import('../http/transport'), nativeRest: (await import('../http/nativeRest')).nativeRest };
		const ids = ['vn', ...Array.from({ length: 101 }, (_, i) => `a-${i}`)];
		const links = await import('../media/links');
		enterShell(
			media as MediaModules,
			Object.fromEntries(
				ids.flatMap((id) => [
					[`/attachments/${id}/link`, () => ({ status: 200, body: JSON.stringify({ url: `/files/${id}`, expires_at: '2999-01-01T00:00:00Z' }) })],
					[`/files/${id}`, () => ({ status: 200, body: `sound of ${id}` })]
				])
			)
		);
		await lib.fireEvent.click(lib.screen.getByRole('button', { name: 'Играть' }));
		await lib.screen.findByRole('button', { name: 'Пауза' });
		expect(audio.getAttribute('src')).toBe('blob:1');
		for (const id of ids.slice(1)) await links.attachmentLink('tok', id);
		expect(revoked).toEqual(['blob:2']);
		unmount();
		expect(revoked).toEqual(['blob:2', 'blob:1']);
		delete (window as { __QUELT_SHELL__?: unknown }).__QUELT_SHELL__;
	});

	it('shows the stored duration and loads nothing before it is played', async () => {
		const sent = serveLinks(['vn']);
		const { container, audio } = await show();
		expect(container.querySelector('.time')!.textContent).toBe('0:00 / 0:08');
		expect([audio.getAttribute('preload'), audio.getAttribute('src'), sent.length]).toEqual(['none', null, 0]);
	});

	it('loads the sound on the first play, then pauses and plays', async () => {
		serveLinks(['vn']);
		const { audio } = await show();
		await lib.fireEvent.click(lib.screen.getByRole('button', { name: 'Играть' }));
		await lib.screen.findByRole('button', { name: 'Пауза' });
		expect([audio.getAttribute('src'), played]).toEqual(['/files/vn?v=original', [audio]]);
		await lib.fireEvent.click(lib.screen.getByRole('button', { name: 'Пауза' }));
		await lib.screen.findByRole('button', { name: 'Играть' });
	});

	it('starts a never-played note at the point clicked on its bars', async () => {
		serveLinks(['vn']);
		const { audio } = await show();
		await clickBarsAt(0.75);
		await vi.waitFor(() => expect(played).toEqual([audio]));
		withDuration(audio, 10);
		expect(audio.currentTime).toBeCloseTo(6);
		audio.dispatchEvent(new Event('timeupdate'));
		await vi.waitFor(() => expect(slider().getAttribute('aria-valuenow')).toBe('60'));
		expect(lib.screen.getByText('0:06 / 0:10')).toBeTruthy();
	});

	it('jumps within a loaded note, clamping the click to the bars', async () => {
		serveLinks(['vn']);
		const { audio } = await show();
		await lib.fireEvent.click(lib.screen.getByRole('button', { name: 'Играть' }));
		await lib.screen.findByRole('button', { name: 'Пауза' });
		withDuration(audio, 8);
		await clickBarsAt(1.5);
		expect(audio.currentTime).toBe(8);
		await clickBarsAt(-1);
		expect(audio.currentTime).toBe(0);
	});

	it('offers no seeking without levels, nor without a duration', async () => {
		serveLinks(['vn']);
		await show(note({ waveform: null }));
		expect(lib.screen.queryByRole('slider')).toBeNull();
		lib.cleanup();
		const sent = serveLinks(['vn']);
		await show(note({ duration_ms: null }));
		await clickBarsAt(0.5);
		expect([sent.length, played]).toEqual([0, []]);
	});

	it('fits the bars to the area and draws the played ones', async () => {
		serveLinks(['vn']);
		const { container, audio } = await show();
		expect(container.querySelectorAll('.bar')).toHaveLength(1);
		await lib.fireEvent.click(lib.screen.getByRole('button', { name: 'Играть' }));
		await lib.screen.findByRole('button', { name: 'Пауза' });
		withDuration(audio, 8);
		audio.currentTime = 4;
		audio.dispatchEvent(new Event('timeupdate'));
		await vi.waitFor(() => expect(slider().getAttribute('aria-valuenow')).toBe('50'));
	});

	it('fits the bars to the width its layout gives, measuring nothing itself', async () => {
		lib = (await freshPage()).lib;
		const layouts: Array<() => void> = [];
		vi.stubGlobal(
			'ResizeObserver',
			class {
				constructor(told: ResizeObserverCallback) {
					const entry = { contentRect: { width: 201.6 } } as ResizeObserverEntry;
					layouts.push(() => told([entry], this as unknown as ResizeObserver));
				}
				observe() {}
				unobserve() {}
				disconnect() {}
			}
		);
		// Each of these lays the page out when read: at mount in the middle of building the rows, and
		// in an observer's answer once an earlier answer has changed the page.
		const measured = [
			vi.spyOn(Element.prototype, 'clientWidth', 'get'),
			vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get'),
			vi.spyOn(Element.prototype, 'getBoundingClientRect')
		];
		const { default: VoicePlayer } = await import('./VoicePlayer.svelte');
		const { container } = lib.render(VoicePlayer, { attachment: note(), token: 'tok' });
		expect(container.querySelectorAll('.bar')).toHaveLength(1);
		for (const laidOut of layouts) laidOut();
		// 202 whole pixels, as the width read from the element would be.
		await vi.waitFor(() => expect(container.querySelectorAll('.bar')).toHaveLength(51));
		for (const read of measured) expect(read).not.toHaveBeenCalled();
	});

	it('says the note is unavailable when its link cannot be had', async () => {
		serveLinks([], { 'GET /attachments/vn/link': () => new Response('gone', { status: 404 }) });
		await show();
		await lib.fireEvent.click(lib.screen.getByRole('button', { name: 'Играть' }));
		await lib.screen.findByText('Голосовое сообщение недоступно');
		expect(lib.screen.queryByRole('button', { name: 'Играть' })).toBeNull();
	});

	it('reloads after an audio error and resumes where it was; gives up for good past the burst', async () => {
		serveLinks(['vn']);
		const { audio } = await show();
		await lib.fireEvent.click(lib.screen.getByRole('button', { name: 'Играть' }));
		await lib.screen.findByRole('button', { name: 'Пауза' });
		withDuration(audio, 8);
		audio.currentTime = 3;
		for (let error = 1; error <= 3; error++) {
			audio.dispatchEvent(new Event('error'));
			await vi.waitFor(() => expect(played).toHaveLength(error + 1));
			withDuration(audio, 8);
			expect(audio.currentTime).toBe(3);
		}
		audio.dispatchEvent(new Event('error'));
		await lib.screen.findByText('Голосовое сообщение недоступно');
	});
});
