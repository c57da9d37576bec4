import { fireEvent, render, screen, waitFor, within } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MentionTarget } from '../markup/mentions';
import { compressImage } from '../media/compressImage';
import { UploadCancelled, uploadFile, type UploadOptions, type UploadResult } from '../media/uploads';
import ComposerHost from './testing/ComposerHost.svelte';

vi.mock('../media/uploads', async (original) => ({ ...(await original<typeof import('../media/uploads')>()), uploadFile: vi.fn() }));
vi.mock('../media/compressImage', async (original) => ({
	...(await original<typeof import('../media/compressImage')>()),
	compressImage: vi.fn()
}));

// Uploads the test finishes by hand, in any order.
interface Upload {
	file: File;
	options: UploadOptions;
	resolve: (result: UploadResult) => void;
	reject: (reason: unknown) => void;
}
let uploads: Upload[];
let touch: boolean;

beforeEach(() => {
	vi.clearAllMocks();
	uploads = [];
	touch = false;
	vi.stubGlobal('matchMedia', (query: string) => ({ matches: touch && query.includes('(pointer: coarse)') }));
	vi.stubGlobal('ResizeObserver', class { observe() {} unobserve() {} disconnect() {} });
	URL.createObjectURL = () => 'blob:preview';
	URL.revokeObjectURL = () => {};
	vi.mocked(uploadFile).mockImplementation(
		(_token, file, options) =>
			new Promise((resolve, reject) => {
				uploads.push({ file: file as File, options, resolve, reject });
			})
	);
	vi.mocked(compressImage).mockImplementation(async (file) => ({
		file: new File(['small'], file.name.replace(/\.\w+$/, '.jpg'), { type: 'image/jpeg' }),
		width: 1,
		height: 1
	}));
});

afterEach(() => {
	document.body.replaceChildren();
	delete (navigator as { mediaDevices?: unknown }).mediaDevices;
});

const PEOPLE: MentionTarget[] = [
	{ name: 'alice', kind: 'user', display: 'Alice A' },
	{ name: 'alex', kind: 'user', display: 'Alex B' },
	{ name: 'admins', kind: 'role' }
];

function show(props: Record<string, unknown> = {}) {
	const handlers = { onsend: vi.fn(), ontyping: vi.fn(), oneditlast: vi.fn(), oncancelreply: vi.fn(), onsticker: vi.fn() };
	const view = render(ComposerHost, { channelId: 'c1', accessToken: 'tok', mentionable: PEOPLE, ...handlers, ...props });
	return { ...view, ...handlers };
}

const area = () => screen.getByPlaceholderText('Сообщение…') as HTMLTextAreaElement;

/** Types `text` as the browser would: value, caret at its end, an input event. */
async function type(text: string) {
	const box = area();
	box.value = text;
	box.setSelectionRange(text.length, text.length);
	await fireEvent.input(box);
}

const file = (name: string, type: string, size = 10) => new File(['x'.repeat(size)], name, { type });
const done = (upload: Upload, id: string) => upload.resolve({ attachmentId: id, status: 'ready' });

describe('Composer keys', () => {
	it.each([
		['a mouse', false, 'send'],
		['a touch screen', true, 'enter']
	])('Enter on %s', async (_, coarse, hint) => {
		touch = coarse;
		const { onsend } = show();
		expect(area().getAttribute('enterkeyhint')).toBe(hint);
		await type('  hello  ');
		await fireEvent.keyDown(area(), { key: 'Enter', shiftKey: true });
		expect(onsend).not.toHaveBeenCalled();
		const consumed = !(await fireEvent.keyDown(area(), { key: 'Enter' }));
		expect(consumed).toBe(!coarse);
		if (coarse) {
			expect(onsend).not.toHaveBeenCalled();
			await fireEvent.click(screen.getByRole('button', { name: 'Отправить' }));
		}
		expect(onsend).toHaveBeenCalledExactlyOnceWith('hello', []);
		expect(area().value).toBe('');
	});

	it('does nothing for blank text', async () => {
		const { onsend } = show();
		await type('   ');
		await fireEvent.keyDown(area(), { key: 'Enter' });
		expect(onsend).not.toHaveBeenCalled();
	});

	it('wraps by shortcut: a selected word with its marks selected, or an empty pair around the caret', async () => {
		show();
		await type('say word');
		area().setSelectionRange(4, 8);
		await fireEvent.keyDown(area(), { key: 'b', ctrlKey: true });
		expect([area().value, area().selectionStart, area().selectionEnd]).toEqual(['say **word**', 4, 12]);
		area().setSelectionRange(0, 0);
		await fireEvent.keyDown(area(), { key: 'X', ctrlKey: true, shiftKey: true });
		expect([area().value, area().selectionStart, area().selectionEnd]).toEqual(['~~say **word**', 1, 1]);
		await fireEvent.keyDown(area(), { key: 'i', metaKey: true });
		expect(area().value).toBe('~__~say **word**');
	});

	it('Escape collapses a selection first, then drops the reply; ArrowUp in an empty text edits the last message', async () => {
		const { oncancelreply, oneditlast } = show({ replyTo: { author: 'Bob', excerpt: 'hi there', deleted: false } });
		await type('abc');
		area().setSelectionRange(0, 2);
		await fireEvent.select(area());
		await fireEvent.keyDown(area(), { key: 'Escape' });
		expect([area().selectionStart, area().selectionEnd]).toEqual([2, 2]);
		expect(oncancelreply).not.toHaveBeenCalled();
		await fireEvent.keyDown(area(), { key: 'Escape' });
		expect(oncancelreply).toHaveBeenCalledOnce();
		await fireEvent.keyDown(area(), { key: 'ArrowUp' });
		expect(oneditlast).not.toHaveBeenCalled();
		await type('');
		await fireEvent.keyDown(area(), { key: 'ArrowUp' });
		expect(oneditlast).toHaveBeenCalledOnce();
	});

	it('signals typing at most once per 2.5 s, and never for blank text', async () => {
		vi.useFakeTimers({ toFake: ['Date'] });
		try {
			const { ontyping } = show();
			await type('   ');
			expect(ontyping).not.toHaveBeenCalled();
			await type('h');
			await type('he');
			expect(ontyping).toHaveBeenCalledTimes(1);
			vi.advanceTimersByTime(2500);
			await type('hel');
			expect(ontyping).toHaveBeenCalledTimes(1);
			vi.advanceTimersByTime(1);
			await type('hell');
			expect(ontyping).toHaveBeenCalledTimes(2);
		} finally {
			vi.useRealTimers();
		}
	});
});

describe('Composer format bar', () => {
	it('shows over a selection; its buttons wrap it; leaving the text hides it', async () => {
		show();
		await type('see site');
		expect(screen.queryByRole('toolbar')).toBeNull();
		area().setSelectionRange(4, 8);
		await fireEvent.select(area());
		const bar = screen.getByRole('toolbar');
		expect(within(bar).getAllByRole('button').map((b) => b.title)).toEqual([
			'Жирный · Ctrl+B',
			'Курсив · Ctrl+I',
			'Зачёркнутый · Ctrl+Shift+X',
			'Код',
			'Ссылка'
		]);
		await fireEvent.click(within(bar).getByTitle('Ссылка'));
		expect([area().value, area().selectionStart, area().selectionEnd]).toEqual(['see [site](https://)', 4, 20]);
		expect(document.activeElement).toBe(area());
		await fireEvent.blur(area());
		expect(screen.queryByRole('toolbar')).toBeNull();
	});
});

describe('Composer mentions', () => {
	const names = () => screen.queryAllByRole('option').map((o) => o.textContent?.replace(/\s+/g, ' ').trim());

	it('opens after a Cyrillic letter but not after an ASCII one, and filters by the typed start', async () => {
		show();
		await type('привет@');
		expect(screen.getByRole('listbox', { name: 'Кого упомянуть' })).toBeTruthy();
		expect(names()).toEqual(['@alice Alice A', '@alex Alex B', '@admins роль']);
		await type('привет@ALE');
		expect(names()).toEqual(['@alex Alex B']);
		await type('mail@a');
		expect(names()).toEqual([]);
	});

	it('moves the highlight with wrapping, inserts with Enter or Tab, and Escape hides until the text changes', async () => {
		const { onsend } = show();
		await type('hi @a');
		const selected = () => screen.getAllByRole('option').findIndex((o) => o.getAttribute('aria-selected') === 'true');
		expect(selected()).toBe(0);
		await fireEvent.keyDown(area(), { key: 'ArrowUp' });
		expect(selected()).toBe(2);
		await fireEvent.keyDown(area(), { key: 'ArrowDown' });
		expect(selected()).toBe(0);
		await fireEvent.keyDown(area(), { key: 'ArrowDown' });
		await fireEvent.keyDown(area(), { key: 'Enter' });
		expect(onsend).not.toHaveBeenCalled();
		expect([area().value, area().selectionStart]).toEqual(['hi @alex ', 9]);
		expect(names()).toEqual([]);

		await type('@ad');
		await fireEvent.keyDown(area(), { key: 'Escape' });
		await fireEvent.keyUp(area(), { key: 'Escape' });
		expect(names()).toEqual([]);
		await type('@adm');
		expect(names()).toEqual(['@admins роль']);
		await fireEvent.keyDown(area(), { key: 'Tab' });
		expect(area().value).toBe('@admins ');
	});

	it('inserts the suggestion pressed with the pointer', async () => {
		show();
		await type('@');
		await fireEvent.pointerDown(screen.getByText('@alice'));
		expect(area().value).toBe('@alice ');
	});
});

describe('Composer attachments and sending', () => {
	it('queues a send behind an upload and sends text and ids once it is done', async () => {
		const { onsend, component } = show();
		component.attachExternal([file('a.pdf', 'application/pdf', 2048)]);
		await type('report');
		await fireEvent.keyDown(area(), { key: 'Enter' });
		const queued = screen.getByRole('button', { name: 'Отправится, как только файл догрузится' });
		expect(queued.classList.contains('queued')).toBe(true);
		expect(onsend).not.toHaveBeenCalled();
		expect(uploads.map((u) => [u.file.name, u.options.kind, u.options.channelId])).toEqual([['a.pdf', 'file', 'c1']]);
		uploads[0].options.onProgress?.({ sentBytes: 1024, totalBytes: 2048 });
		await waitFor(() => expect(screen.getByText('50%')).toBeTruthy());
		done(uploads[0], 'att-1');
		await waitFor(() => expect(onsend).toHaveBeenCalledExactlyOnceWith('report', ['att-1']));
		expect(component.held().lists.c1).toEqual([]);
		expect(component.held().drafts.c1).toBe('');
	});

	it('a failed upload blocks the queued send and shows why; only-failed chips send nothing', async () => {
		const { onsend, component } = show();
		component.attachExternal([file('a.pdf', 'application/pdf'), file('b.txt', 'text/plain', 3000)]);
		await fireEvent.click(await screen.findByRole('button', { name: 'Отправить' }));
		uploads[0].reject(new Error('Error: 413: too large'));
		done(uploads[1], 'att-2');
		const failed = await screen.findByText('ошибка');
		expect(failed.getAttribute('title')).toBe('413: too large');
		expect(screen.getByText('2.9 КБ')).toBeTruthy();
		expect(screen.getByRole('button', { name: 'Отправить' }).classList.contains('queued')).toBe(false);
		expect(onsend).not.toHaveBeenCalled();

		const chips = screen.getAllByRole('listitem');
		await fireEvent.click(within(chips[1]).getByRole('button', { name: 'Убрать вложение' }));
		await fireEvent.click(screen.getByRole('button', { name: 'Отправить' }));
		expect(onsend).not.toHaveBeenCalled();
		expect(component.held().lists.c1).toHaveLength(1);
	});

	it('removing a chip aborts its upload; the cancelled upload leaves nothing behind', async () => {
		const { component } = show();
		component.attachExternal([file('a.pdf', 'application/pdf')]);
		await screen.findByText('0%');
		await fireEvent.click(screen.getByRole('button', { name: 'Убрать вложение' }));
		expect(uploads[0].options.signal?.aborted).toBe(true);
		uploads[0].reject(new UploadCancelled());
		await Promise.resolve();
		expect(component.held().lists.c1).toEqual([]);
		expect(screen.queryByRole('list', { name: 'Прикреплённые файлы' })).toBeNull();
	});

	it('finishes an upload in its own channel after a switch, and a queued send never goes to the other one', async () => {
		const { onsend, component, rerender } = show({ channelId: 'c2' });
		await type('draft of c2');
		await rerender({ channelId: 'c1' });
		component.attachExternal([file('a.pdf', 'application/pdf')]);
		await type('for c1');
		await fireEvent.keyDown(area(), { key: 'Enter' });
		await rerender({ channelId: 'c2' });
		expect(area().value).toBe('draft of c2');
		done(uploads[0], 'att-1');
		await waitFor(() => expect(component.held().lists.c1[0].status).toBe('done'));
		expect(component.held().lists.c2 ?? []).toEqual([]);
		expect(onsend).not.toHaveBeenCalled();
		await rerender({ channelId: 'c1' });
		expect(area().value).toBe('for c1');
		expect(screen.getByText('10 Б')).toBeTruthy();
		await fireEvent.keyDown(area(), { key: 'Enter' });
		expect(onsend).toHaveBeenCalledExactlyOnceWith('for c1', ['att-1']);
	});

	it('attaches shared files as what they are: photos re-encoded, or as plain files when that fails', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const { component } = show();
		component.attachExternal([file('p.png', 'image/png'), file('a.gif', 'image/gif'), file('v.mp4', 'video/mp4')]);
		await waitFor(() => expect(uploads).toHaveLength(3));
		// The photo waits for its re-encoding, the others start at once.
		expect(uploads.map((u) => [u.file.name, u.options.kind])).toEqual([
			['a.gif', 'animation'],
			['v.mp4', 'video'],
			['p.jpg', 'photo']
		]);
		vi.mocked(compressImage).mockRejectedValueOnce(new Error('canvas 2d context unavailable'));
		component.attachExternal([file('q.png', 'image/png')]);
		await waitFor(() => expect(uploads).toHaveLength(4));
		expect([uploads[3].file.name, uploads[3].options.kind]).toEqual(['q.png', 'file']);
		expect(warn).toHaveBeenCalledWith('compressing the image failed, sending the original', expect.anything());
	});

	it('takes pasted files through the preview and inserts no text', async () => {
		show();
		await type('caption here');
		const image = file('shot.png', 'image/png');
		const doc = file('notes.txt', 'text/plain');
		const paste = new Event('paste', { bubbles: true, cancelable: true });
		Object.defineProperty(paste, 'clipboardData', {
			value: {
				items: [
					{ kind: 'string', getAsFile: () => null },
					{ kind: 'file', getAsFile: () => image },
					{ kind: 'file', getAsFile: () => doc }
				]
			}
		});
		area().dispatchEvent(paste);
		expect(paste.defaultPrevented).toBe(true);
		const dialog = await screen.findByRole('dialog', { name: 'Отправить изображение' });
		expect((within(dialog).getByPlaceholderText('Добавьте подпись…') as HTMLInputElement).value).toBe('caption here');
		expect(uploads.map((u) => [u.file.name, u.options.kind])).toEqual([['notes.txt', 'file']]);

		const textOnly = new Event('paste', { bubbles: true, cancelable: true });
		Object.defineProperty(textOnly, 'clipboardData', { value: { items: [{ kind: 'string', getAsFile: () => null }] } });
		area().dispatchEvent(textOnly);
		expect(textOnly.defaultPrevented).toBe(false);
	});

	it('previews five photos as four tiles with "+2" and sends all five as plain files with the caption', async () => {
		const { onsend, component, container } = show();
		const input = container.querySelector('input[accept="image/*,video/*"]') as HTMLInputElement;
		const photos = [1, 2, 3, 4, 5].map((n) => file(`p${n}.jpg`, 'image/jpeg', 100));
		Object.defineProperty(input, 'files', { value: photos, configurable: true });
		await fireEvent.change(input);
		const dialog = await screen.findByRole('dialog', { name: 'Отправить файлы · 5' });
		expect(within(dialog).getAllByRole('img')).toHaveLength(4);
		expect(within(dialog).getByText('+2')).toBeTruthy();
		expect(within(dialog).getByText('500 Б')).toBeTruthy();
		await fireEvent.click(within(dialog).getByLabelText(/Отправить как файл/));
		await fireEvent.input(within(dialog).getByPlaceholderText('Добавьте подпись…'), { target: { value: '  trip  ' } });
		await fireEvent.click(within(dialog).getByRole('button', { name: 'Отправить' }));
		expect(screen.queryByRole('dialog')).toBeNull();
		await waitFor(() => expect(uploads).toHaveLength(5));
		expect(uploads.every((u) => u.options.kind === 'file')).toBe(true);
		expect(compressImage).not.toHaveBeenCalled();
		expect(component.held().drafts.c1).toBe('trip');
		uploads.forEach((u, n) => done(u, `att-${n}`));
		await waitFor(() => expect(onsend).toHaveBeenCalledExactlyOnceWith('trip', ['att-0', 'att-1', 'att-2', 'att-3', 'att-4']));
	});

	it('closes the preview on "Отмена" and drops its files', async () => {
		const { container } = show();
		const input = container.querySelector('input[accept="image/*,video/*"]') as HTMLInputElement;
		Object.defineProperty(input, 'files', { value: [file('v.mp4', 'video/mp4')], configurable: true });
		await fireEvent.change(input);
		const dialog = await screen.findByRole('dialog', { name: 'Отправить видео' });
		expect(within(dialog).getByText('видео')).toBeTruthy();
		await fireEvent.click(within(dialog).getByRole('button', { name: 'Отмена' }));
		expect(screen.queryByRole('dialog')).toBeNull();
		expect(uploads).toEqual([]);
	});
});

describe('Composer parts', () => {
	it('shows the read-only notice in place of the input, with the typing line above', () => {
		show({ readonly: true, readonlyText: 'В этом канале можно только читать.', typingText: 'Bob печатает…' });
		expect(screen.queryByRole('textbox')).toBeNull();
		expect(screen.getByText('В этом канале можно только читать.')).toBeTruthy();
		expect(screen.getByText('Bob печатает…').getAttribute('aria-live')).toBe('polite');
	});

	it('shows the reply bar, struck through for a deleted message, and cancels it without taking the focus', async () => {
		const { oncancelreply } = show({ replyTo: { author: 'Сообщение', excerpt: 'old', deleted: true } });
		expect(screen.getByText('Сообщение удалено').tagName).toBe('S');
		const close = screen.getByRole('button', { name: 'Отменить ответ' });
		expect(close.title).toBe('Не отвечать');
		expect(await fireEvent.pointerDown(close)).toBe(false);
		await fireEvent.click(close);
		expect(oncancelreply).toHaveBeenCalledOnce();
	});

	it('offers the microphone when there is nothing to send and the browser can record', async () => {
		Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: { getUserMedia: vi.fn() } });
		show({ onsticker: undefined });
		expect(screen.queryByRole('button', { name: 'Стикеры' })).toBeNull();
		const mic = screen.getByRole('button', { name: 'Записать голосовое сообщение' });
		expect(mic.title).toBe('Удерживайте, чтобы записать голосовое');
		await type('x');
		expect(screen.queryByRole('button', { name: 'Записать голосовое сообщение' })).toBeNull();
		expect(screen.getByRole('button', { name: 'Отправить' })).toBeTruthy();
	});

	it('opens the attach menu without the camera on a desktop, and the picker it names', async () => {
		const { container } = show();
		await fireEvent.click(screen.getByRole('button', { name: 'Прикрепить' }));
		const menu = screen.getByRole('menu', { name: 'Что прикрепить' });
		expect(within(menu).getAllByRole('menuitem').map((b) => b.textContent)).toEqual(['Фото или видео', 'Документ']);
		const documentInput = container.querySelector('input[type="file"]:not([accept])') as HTMLInputElement;
		const clicked = vi.spyOn(documentInput, 'click');
		await fireEvent.click(within(menu).getByRole('menuitem', { name: 'Документ' }));
		expect(clicked).toHaveBeenCalledOnce();
		expect(screen.queryByRole('menu')).toBeNull();
	});
});

describe('Composer voice notes', () => {
	// A recorder whose end the test reports by hand, as a real one does some time after stop().
	class SlowRecorder {
		static made: SlowRecorder[] = [];
		mimeType = 'audio/webm';
		ondataavailable: ((event: { data: Blob }) => void) | null = null;
		onstop: (() => void) | null = null;
		constructor() {
			SlowRecorder.made.push(this);
		}
		start() {}
		stop() {}
		report() {
			this.ondataavailable?.({ data: new Blob(['sound']) });
			this.onstop?.();
		}
	}
	const stream = { getTracks: () => [{ stop: vi.fn() }] };

	beforeEach(() => {
		SlowRecorder.made = [];
		vi.stubGlobal('MediaRecorder', SlowRecorder);
	});
	afterEach(() => vi.unstubAllGlobals());

	const microphone = (getUserMedia: () => Promise<unknown>) =>
		Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: { getUserMedia } });

	/** Starts a locked recording from the keyboard and ends it with "Готово". */
	async function recordOne() {
		await fireEvent.click(screen.getByRole('button', { name: 'Записать голосовое сообщение' }), { detail: 0 });
		await fireEvent.click(await screen.findByRole('button', { name: 'Завершить запись' }));
	}

	it('uploads a note in the chat it was recorded in, and drops one whose chat closed before it was handed over', async () => {
		microphone(async () => stream);
		const { component, rerender } = show();
		await recordOne();
		SlowRecorder.made[0].report();
		await waitFor(() => expect(uploads.map((u) => [u.options.kind, u.options.channelId])).toEqual([['voice', 'c1']]));

		await rerender({ channelId: 'c2' });
		await recordOne();
		await rerender({ channelId: 'c3' });
		SlowRecorder.made[1].report();
		await Promise.resolve();
		expect(uploads).toHaveLength(1);
		expect(component.held().lists.c3 ?? []).toEqual([]);
		expect(screen.queryByRole('button', { name: 'Отправится, как только файл догрузится' })).toBeNull();
	});

	it('tells the user when there is no microphone, where the short-tap hint shows', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		microphone(() => Promise.reject(new DOMException('Requested device not found', 'NotFoundError')));
		show();
		await fireEvent.click(screen.getByRole('button', { name: 'Записать голосовое сообщение' }), { detail: 0 });
		expect((await screen.findByRole('status')).textContent).toBe('микрофон недоступен');
		expect(screen.queryByRole('button', { name: 'Завершить запись' })).toBeNull();
	});
});
