// The messenger page as the start renders it, in browser mode against the fake server, with a
// double of the WebAssembly engine. Each test is a new page: fresh modules, fresh stores.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { ALICE, reachAsBrowser, useFakeServer } from '../testing/fakeServer';
import { fakeWasmEngine, installFakeSockets, type FakeWasmEngine } from '../testing/fakeWasmEngine';
import { message } from '../messages/testing';
import { emptySnapshot } from '../realtime/snapshot';

vi.mock('../engine/sharedCore', () => ({ createWasmEngine: vi.fn(), createHasher: vi.fn() }));

const suite = useFakeServer();

let lib: typeof import('@testing-library/svelte');
let engine: FakeWasmEngine;

// The page and everything it mounts are transformed once here, with room for a loaded machine,
// rather than inside the first test's time limit.
beforeAll(async () => {
	await import('../app/AppStart.svelte');
	await import('./MessengerPage.svelte');
	await import('./laterViews');
}, 120_000);

beforeEach(() => {
	reachAsBrowser(suite.server);
	installFakeSockets();
	// The message list follows its feed's size; jsdom has no layout to observe.
	vi.stubGlobal('ResizeObserver', class { observe() {} unobserve() {} disconnect() {} });
	vi.spyOn(console, 'error').mockImplementation(() => {});
});

// The later views' loader outlives its test's page: whatever assertion failed, it is loaded here,
// so that no failing try of it (its timer, its listeners) reaches the next test's mocked imports.
afterEach(async () => {
	lib?.cleanup();
	settling = true;
	holds.splice(0).forEach((hold) => hold.release());
	const { laterViews } = await import('./lazyViews');
	await laterViews.preload();
	await laterViews.preload();
	settling = false;
	expect(laterViews.loaded).not.toBeNull();
	vi.doUnmock('./laterViews');
	const { disconnect } = await import('../engine/client');
	await disconnect();
	const { clearSession } = await import('../session/authSession');
	clearSession();
	Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
});

/** `prepare` runs on the new page's modules before it renders. */
async function freshPage(prepare: () => Promise<void> = async () => {}) {
	vi.resetModules();
	lib = await import('@testing-library/svelte');
	engine = fakeWasmEngine(emptySnapshot());
	const { createWasmEngine } = await import('../engine/sharedCore');
	vi.mocked(createWasmEngine).mockImplementation(async () => engine);
	const { default: AppStart } = await import('../app/AppStart.svelte');
	const { boot } = await import('../app/boot');
	await prepare();
	return lib.render(AppStart, { started: boot() });
}

// Set while a test's loads are settled after it: every import then loads at once.
let settling = false;
// What the tests hold, released after each.
const holds: { release: () => void }[] = [];

/** Each import of the later views' module waits for `answer` (given the import's number from 1), then loads, or fails with it. */
function answerLaterViews(answer: (attempt: number) => Promise<void>) {
	const imports = { count: 0 };
	vi.doMock('./laterViews', async (original) => {
		++imports.count;
		if (!settling) await answer(imports.count);
		return original();
	});
	return imports;
}

function held() {
	let release!: () => void;
	let fail!: () => void;
	const promise = new Promise<void>((resolve, reject) => {
		release = resolve;
		fail = () => reject(new Error('the chunk is gone'));
	});
	holds.push({ release });
	return { promise, release, fail };
}

/** Animation frames run only when the test runs them. */
function heldFrames() {
	let waiting = new Map<number, FrameRequestCallback>();
	let last = 0;
	vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
		waiting.set(++last, callback);
		return last;
	});
	vi.stubGlobal('cancelAnimationFrame', (id: number) => waiting.delete(id));
	return {
		run() {
			const due = [...waiting.values()];
			waiting = new Map();
			due.forEach((callback) => callback(performance.now()));
		}
	};
}

/** Stores a session as an earlier visit of the page would have. */
async function storeSession() {
	const reply = await fetch('/auth/login', {
		method: 'POST',
		headers: { 'content-type': 'application/json' },
		body: JSON.stringify({ ...ALICE, device: { platform: 'web' } })
	});
	localStorage.setItem('quelt.auth', JSON.stringify(await reply.json()));
}

// A message of the open chat, as the engine gives it.
const FORWARDED = message({ id: 'm-1', client_msg_id: 'k-1', seq: 1, body: 'Stand-up at ten', created_at: '2026-01-05T09:00:00Z' });

const chatPane = (container: HTMLElement) => container.querySelector<HTMLElement>('.chat-pane');

async function requests(method: string, path: string) {
	return (await suite.server.requests()).filter((r) => r.method === method && r.path === path);
}

describe('MessengerPage', () => {
	it('stays on the boot tile until the resume has connected the engine, then keeps the place stored', async () => {
		await storeSession();
		localStorage.setItem('quelt.channel', 'c-random');
		const { container } = await freshPage();
		expect(container.querySelector('[aria-busy="true"]')).not.toBeNull();
		await vi.waitFor(() => expect(chatPane(container)?.dataset.chatId).toBe('c-random'));
		expect(engine.hydrateChannels).toHaveBeenCalled();
		expect(lib.screen.getByRole('navigation', { name: 'Воркспейсы' })).toBeTruthy();
		expect(lib.screen.getByRole('heading', { name: 'Acme' })).toBeTruthy();
		expect(['quelt.ws', 'quelt.channel', 'quelt.view'].map((key) => localStorage.getItem(key))).toEqual([
			'w-acme',
			'c-random',
			'ws'
		]);

		await lib.fireEvent.click(lib.screen.getByTitle('Личные — вне воркспейсов'));
		await vi.waitFor(() => expect(chatPane(container)?.dataset.chatId).toBe('d-alice-bob'));
		expect([localStorage.getItem('quelt.view'), localStorage.getItem('quelt.dm')]).toEqual(['dms', 'd-alice-bob']);
		// Picking the open workspace again returns to its last channel without a reload.
		await lib.fireEvent.click(lib.screen.getByTitle('Acme'));
		expect(chatPane(container)?.dataset.chatId).toBe('c-random');
		expect(await requests('GET', '/workspaces/w-acme/channels')).toHaveLength(1);
	});

	it('offers to create a workspace to a user without one, in the conversations view', async () => {
		await storeSession();
		await suite.server.forceNext({ method: 'GET', path: '/workspaces', status: 200, body: [] });
		await suite.server.forceNext({ method: 'GET', path: '/dms', status: 200, body: [] });
		const { container } = await freshPage();
		await lib.screen.findByText('Выберите диалог или начните новый по @username.');
		expect(lib.screen.getByTitle('Личные — вне воркспейсов').classList.contains('active')).toBe(true);
		expect(container.querySelector('.page-shell')!.classList.contains('list-root')).toBe(true);
		expect(engine.hydrateChannels).toHaveBeenCalledWith('[]');
	});

	it('shows the messenger with what loaded after a failed resume: the workspace view without one', async () => {
		await storeSession();
		await suite.server.forceNext({ method: 'GET', path: '/workspaces', status: 500 });
		await freshPage();
		await lib.screen.findByRole('heading', { name: 'Нет воркспейсов' });
		expect(lib.screen.getByText('Создайте воркспейс для команды или попросите приглашение у коллег.')).toBeTruthy();
		const main = lib.screen.getByRole('main');
		expect(lib.within(main).getAllByRole('button', { name: 'Создать воркспейс' })).toHaveLength(2);
		expect(lib.screen.queryByRole('status')).toBeNull();
	});

	it('shows the connection banner as a polite status and follows the browser going offline', async () => {
		await storeSession();
		const { container } = await freshPage();
		await vi.waitFor(() => expect(chatPane(container)).not.toBeNull());
		const status = () => lib.screen.queryByRole('status');
		expect(status()?.textContent).toBe('Подключаемся…');
		expect(status()?.getAttribute('aria-live')).toBe('polite');

		const { connected, reconnected } = await import('../realtime/connection');
		connected.set(true);
		await vi.waitFor(() => expect(status()).toBeNull());
		reconnected.set(true);
		await vi.waitFor(() => expect(status()?.textContent).toBe('Снова на связи'));

		connected.set(false);
		reconnected.set(false);
		window.dispatchEvent(new Event('offline'));
		await vi.waitFor(() => expect(status()?.textContent).toBe('Нет сети'));
	});

	it('keeps the browser’s find without an open chat and takes Ctrl+F and Ctrl+K otherwise', async () => {
		await storeSession();
		await suite.server.forceNext({ method: 'GET', path: '/dms', status: 200, body: [] });
		const { container } = await freshPage();
		await lib.screen.findByRole('heading', { name: 'Acme' });
		await lib.fireEvent.click(lib.screen.getByTitle('Личные — вне воркспейсов'));
		await lib.screen.findByText('Выберите диалог или начните новый по @username.');

		expect(await lib.fireEvent.keyDown(window, { key: 'f', ctrlKey: true })).toBe(true);
		expect(await lib.fireEvent.keyDown(window, { key: 'K', metaKey: true })).toBe(false);

		await lib.fireEvent.click(lib.screen.getByTitle('Acme'));
		// The search's column opens with its view, loaded after the first paint.
		const { laterViews } = await import('./lazyViews');
		await vi.waitFor(() => expect(laterViews.loaded).not.toBeNull());
		expect(await lib.fireEvent.keyDown(window, { key: 'F', metaKey: true })).toBe(false);
		expect(container.querySelector('.page-shell')!.classList.contains('search-open')).toBe(true);
		expect(await lib.fireEvent.keyDown(window, { key: 'f', ctrlKey: true })).toBe(false);
		expect(container.querySelector('.page-shell')!.classList.contains('search-open')).toBe(false);
	});

	it('has the views kept out of the first screen loaded after its paint, so their first use shows them at once', async () => {
		const frames = heldFrames();
		await storeSession();
		let preload: ReturnType<typeof vi.fn> | undefined;
		const { container } = await freshPage(async () => {
			const { laterViews } = await import('./lazyViews');
			preload = vi.spyOn(laterViews, 'preload');
		});
		await vi.waitFor(() => expect(chatPane(container)?.dataset.chatId).toBe('c-general'));
		const { laterViews } = await import('./lazyViews');
		expect(container.querySelector('input[type=search]')).toBeNull();
		// The first screen is there and no frame has gone by: nothing of the later views is asked for yet.
		expect(preload).not.toHaveBeenCalled();
		frames.run();
		expect(preload).not.toHaveBeenCalled();
		frames.run();
		expect(preload).toHaveBeenCalled();
		await vi.waitFor(() => expect(laterViews.loaded).not.toBeNull());

		// Opened before the next task, with the field focused: the key after it goes into the field.
		const { flushSync } = await import('svelte');
		window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', ctrlKey: true }));
		flushSync();
		const field = container.querySelector<HTMLInputElement>('input[type=search]');
		expect(field).not.toBeNull();
		expect(document.activeElement).toBe(field);
		window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true }));
		flushSync();
		expect(lib.screen.getByRole('dialog', { name: 'Быстрый переход' })).toBeTruthy();
	});

	it('makes room for the chat search only once its view is there, and keeps what is typed meanwhile out of the draft', async () => {
		const module = held();
		answerLaterViews(() => module.promise);
		await storeSession();
		const { container } = await freshPage();
		await vi.waitFor(() => expect(chatPane(container)?.dataset.chatId).toBe('c-general'));
		const shell = container.querySelector('.page-shell')!;
		const draft = container.querySelector<HTMLTextAreaElement>('.chat-pane textarea')!;
		draft.focus();
		await lib.fireEvent.keyDown(draft, { key: 'f', ctrlKey: true });
		expect(shell.classList.contains('search-open')).toBe(false);
		expect(document.activeElement).not.toBe(draft);
		// The quick switcher opened and closed again in the meantime stays closed.
		await lib.fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
		await lib.fireEvent.keyDown(window, { key: 'k', ctrlKey: true });

		module.release();
		await vi.waitFor(() => expect(document.activeElement).toBe(container.querySelector('input[type=search]')));
		expect(shell.classList.contains('search-open')).toBe(true);
		expect(lib.screen.queryByRole('dialog', { name: 'Быстрый переход' })).toBeNull();
	});

	type PageDialogs = { dialogs?: import('../dialogs/dialogs.svelte').Dialogs };

	// A `prepare` that keeps the page's dialogs in `page`, as the page first reads their notice.
	function catchPageDialogs(page: PageDialogs): () => Promise<void> {
		return async () => {
			const { Dialogs } = await import('../dialogs/dialogs.svelte');
			const notice = Object.getOwnPropertyDescriptor(Dialogs.prototype, 'notice')!.get!;
			vi.spyOn(Dialogs.prototype, 'notice', 'get').mockImplementation(function (this: NonNullable<PageDialogs['dialogs']>) {
				page.dialogs ??= this;
				return notice.call(this);
			});
		};
	}

	// A page whose later views' first load, the one after its paint, waits for `module`, and the
	// tries after it for `later` (at once by default), with the open chat's draft focused;
	// `prepare` as freshPage's.
	async function inTheDraftWhileTheLaterViewsLoad(later: () => Promise<void> = () => Promise.resolve(), prepare?: () => Promise<void>) {
		const module = held();
		const imports = answerLaterViews((attempt) => (attempt === 1 ? module.promise : later()));
		await storeSession();
		const { container } = await freshPage(prepare);
		await vi.waitFor(() => expect(chatPane(container)?.dataset.chatId).toBe('c-general'));
		await vi.waitFor(() => expect(imports.count).toBe(1));
		const draft = container.querySelector<HTMLTextAreaElement>('.chat-pane textarea')!;
		draft.focus();
		return { module, draft };
	}

	it.each([
		[
			'a second Ctrl+K closes the switcher the first opened',
			async (_draft: HTMLElement) => {
				await lib.fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
				await lib.fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
			}
		],
		[
			'Ctrl+F closes the search the user left for the draft',
			async (draft: HTMLElement) => {
				await lib.fireEvent.keyDown(draft, { key: 'f', ctrlKey: true });
				draft.focus();
				await lib.fireEvent.keyDown(draft, { key: 'f', ctrlKey: true });
			}
		],
		[
			'the load of what Ctrl+F opened fails',
			async (draft: HTMLElement, module: ReturnType<typeof held>) => {
				await lib.fireEvent.keyDown(draft, { key: 'f', ctrlKey: true });
				expect(document.activeElement).not.toBe(draft);
				module.fail();
				await vi.waitFor(async () => expect((await import('./lazyViews')).laterViews.failure).not.toBeNull());
			}
		],
		[
			'the switcher Ctrl+K opened closes once shown',
			async (_draft: HTMLElement, module: ReturnType<typeof held>) => {
				await lib.fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
				module.release();
				const dialog = await lib.screen.findByRole('dialog', { name: 'Быстрый переход' });
				await vi.waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
				await lib.fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
			}
		]
	])('gives the draft its focus back when %s, while the later views load', async (_, step) => {
		const { module, draft } = await inTheDraftWhileTheLaterViewsLoad();
		await step(draft, module);
		await vi.waitFor(() => expect(document.activeElement).toBe(draft));
		expect(lib.screen.queryByRole('dialog', { name: 'Быстрый переход' })).toBeNull();
		module.release();
		const { laterViews } = await import('./lazyViews');
		await laterViews.preload();
		expect(laterViews.loaded).not.toBeNull();
	});

	it.each([
		['the draft had the focus', true],
		['nothing had the focus', false]
	])('closes what Ctrl+K opened when its load fails (%s), so a later successful try shows nothing', async (_, inDraft) => {
		const { module, draft } = await inTheDraftWhileTheLaterViewsLoad();
		if (!inDraft) draft.blur();
		await lib.fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
		module.fail();
		const { laterViews } = await import('./lazyViews');
		await vi.waitFor(() => expect(laterViews.failure).not.toBeNull());
		if (inDraft) await vi.waitFor(() => expect(document.activeElement).toBe(draft));

		await laterViews.preload();
		expect(laterViews.loaded).not.toBeNull();
		await (await import('svelte')).tick();
		expect(lib.screen.queryByRole('dialog', { name: 'Быстрый переход' })).toBeNull();
		expect(document.activeElement).toBe(inDraft ? draft : document.body);
		// The next Ctrl+K opens the switcher rather than closing one nobody saw.
		await lib.fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
		expect(await lib.screen.findByRole('dialog', { name: 'Быстрый переход' })).toBeTruthy();
	});

	it.each([
		['Ctrl+K', 'Быстрый переход', () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true }))],
		['the bell', 'Уведомления', () => lib.screen.getByRole('button', { name: 'Уведомления' }).click()],
		[
			'a share',
			'Отправить в Quelt',
			() => {
				vi.stubGlobal('QueltSharing', { take: () => JSON.stringify({ text: 'shared text' }) });
				window.__queltShare!();
			}
		]
	])('after a failed load of the later views, opening one by %s loads them again and shows it', async (_, dialog, open) => {
		const imports = answerLaterViews(async (attempt) => {
			if (attempt === 1) throw new Error('the chunk is gone');
		});
		await storeSession();
		const { container } = await freshPage();
		await vi.waitFor(() => expect(chatPane(container)?.dataset.chatId).toBe('c-general'));
		const { laterViews } = await import('./lazyViews');
		await vi.waitFor(() => expect(laterViews.failure).not.toBeNull());
		const preload = vi.spyOn(laterViews, 'preload');
		const { flushSync } = await import('svelte');
		open();
		flushSync();
		// At once, not only at the next try the view makes by itself.
		expect(preload).toHaveBeenCalled();
		await lib.screen.findByRole('dialog', { name: dialog });
		expect(imports.count).toBe(2);
	});

	// The line that says why the later views did not load.
	const failedLine = () => lib.screen.queryByText((text) => text.startsWith('Не удалось загрузить: '));

	it.each([
		['the bell', 'Уведомления', () => lib.screen.getByRole('button', { name: 'Уведомления' })],
		['the new channel button', 'Создать канал', () => lib.screen.getByRole('button', { name: 'Создать канал' })],
		['the account button', 'Аккаунт', () => document.querySelector<HTMLElement>('[data-account-button]')!],
		['the members chip', 'Участники', () => document.querySelector<HTMLElement>('[data-members-chip]')!]
	])('closes what %s opened when the later views fail to load, says so, and a later try shows nothing over the draft', async (_, dialog, button) => {
		const later = held();
		const { module, draft } = await inTheDraftWhileTheLaterViewsLoad(() => later.promise);
		await lib.fireEvent.click(button());
		draft.focus();
		module.fail();
		const { laterViews } = await import('./lazyViews');
		await vi.waitFor(() => expect(laterViews.failure).not.toBeNull());
		await vi.waitFor(() => expect(failedLine()?.getAttribute('role')).toBe('status'));
		expect(failedLine()!.textContent).toBe(`Не удалось загрузить: ${laterViews.failure}`);

		later.release();
		await laterViews.preload();
		expect(laterViews.loaded).not.toBeNull();
		await (await import('svelte')).tick();
		expect(lib.screen.queryByRole('dialog', { name: dialog })).toBeNull();
		expect(document.activeElement).toBe(draft);
		expect(failedLine()).toBeNull();
		// Asked for again, it shows.
		await lib.fireEvent.click(button());
		expect(await lib.screen.findByRole('dialog', { name: dialog })).toBeTruthy();
	});

	it('says nothing of a failed load of the later views that nothing waited for, and so from when something does until one loads', async () => {
		const [second, third] = [held(), held()];
		answerLaterViews(async (attempt) => {
			if (attempt === 1) throw new Error('the chunk is gone');
			await (attempt === 2 ? second : third).promise;
		});
		await storeSession();
		const { container } = await freshPage();
		await vi.waitFor(() => expect(chatPane(container)?.dataset.chatId).toBe('c-general'));
		const { laterViews } = await import('./lazyViews');
		await vi.waitFor(() => expect(laterViews.failure).not.toBeNull());
		const { tick } = await import('svelte');
		await tick();
		expect(failedLine()).toBeNull();
		// Asked for again while the last load has failed: said at once, and still once this try fails too.
		await lib.fireEvent.click(lib.screen.getByRole('button', { name: 'Уведомления' }));
		expect(failedLine()).not.toBeNull();
		const secondTry = laterViews.preload();
		second.fail();
		await secondTry;
		await tick();
		expect(failedLine()).not.toBeNull();
		third.release();
		await laterViews.preload();
		await tick();
		expect(failedLine()).toBeNull();
		expect(lib.screen.queryByRole('dialog', { name: 'Уведомления' })).toBeNull();
	});

	it('keeps a share handed in while the later views fail to load, and offers it after a later try without taking the draft’s focus', async () => {
		const later = held();
		const { module, draft } = await inTheDraftWhileTheLaterViewsLoad(() => later.promise);
		vi.stubGlobal('QueltSharing', { take: () => JSON.stringify({ text: 'shared text' }) });
		window.__queltShare!();
		module.fail();
		const { laterViews } = await import('./lazyViews');
		await vi.waitFor(() => expect(laterViews.failure).not.toBeNull());
		await vi.waitFor(() => expect(failedLine()).not.toBeNull());
		// What the user opens while the share waits tries the load again at once, as without it.
		const preload = vi.spyOn(laterViews, 'preload');
		const { flushSync } = await import('svelte');
		lib.screen.getByRole('button', { name: 'Уведомления' }).click();
		flushSync();
		expect(preload).toHaveBeenCalled();

		later.release();
		await laterViews.preload();
		const dialog = await lib.screen.findByRole('dialog', { name: 'Отправить в Quelt' });
		expect(lib.within(dialog).getByText('shared text')).toBeTruthy();
		expect(document.activeElement).toBe(draft);
		expect(failedLine()).toBeNull();
		// Escape in the draft it covers is the draft's: the share, which cannot be asked for again, stays.
		await lib.fireEvent.keyDown(draft, { key: 'Escape' });
		expect(lib.screen.queryByRole('dialog', { name: 'Отправить в Quelt' })).not.toBeNull();
		// A share handed in while that one is shown replaces it with a dialog of its own, which takes the focus.
		vi.stubGlobal('QueltSharing', { take: () => JSON.stringify({ text: 'shared meanwhile' }) });
		window.__queltShare!();
		const meanwhile = (await lib.screen.findByText('shared meanwhile')).closest<HTMLElement>('[role="dialog"]')!;
		const field = lib.within(meanwhile).getByRole('textbox', { name: 'Куда отправить' });
		await vi.waitFor(() => expect(document.activeElement).toBe(field));
		// In the dialog, Escape closes it.
		await lib.fireEvent.keyDown(field, { key: 'Escape' });
		expect(lib.screen.queryByRole('dialog', { name: 'Отправить в Quelt' })).toBeNull();
		// The next share the host hands in is shown as any other: its field takes the focus.
		vi.stubGlobal('QueltSharing', { take: () => JSON.stringify({ text: 'shared again' }) });
		draft.focus();
		window.__queltShare!();
		const next = await lib.screen.findByRole('dialog', { name: 'Отправить в Quelt' });
		expect(lib.within(next).getByText('shared again')).toBeTruthy();
		await vi.waitFor(() => expect(document.activeElement).toBe(lib.within(next).getByRole('textbox', { name: 'Куда отправить' })));
	});

	it('closes a forward opened while the later views load when their load fails, and a later try does not show it', async () => {
		const later = held();
		const shown = { ...FORWARDED, id: 'm-shown', channel_id: 'c-general' };
		const { module, draft } = await inTheDraftWhileTheLaterViewsLoad(
			() => later.promise,
			async () => void (engine.snapshot = { ...emptySnapshot(), messages: [shown] })
		);
		const row = (await lib.screen.findByText('Stand-up at ten')).closest<HTMLElement>('[data-mid="m-shown"]')!;
		await lib.fireEvent.pointerEnter(row);
		await lib.fireEvent.click(lib.within(row).getByTitle('Переслать'));
		draft.focus();
		module.fail();
		const { laterViews } = await import('./lazyViews');
		await vi.waitFor(() => expect(failedLine()).not.toBeNull());

		later.release();
		await laterViews.preload();
		await (await import('svelte')).tick();
		expect(lib.screen.queryByRole('dialog', { name: 'Переслать сообщение' })).toBeNull();
		expect(document.activeElement).toBe(draft);
		// Asked for again, it shows.
		await lib.fireEvent.pointerEnter(row);
		await lib.fireEvent.click(lib.within(row).getByTitle('Переслать'));
		expect(await lib.screen.findByRole('dialog', { name: 'Переслать сообщение' })).toBeTruthy();
	});

	it('keeps a step’s notice through a failed load of the later views, and shows it after a later try', async () => {
		const later = held();
		const page: PageDialogs = {};
		const { module } = await inTheDraftWhileTheLaterViewsLoad(() => later.promise, catchPageDialogs(page));
		const dialogs = () => page.dialogs!;
		// A channel made while the views load, whose engine connect fails afterwards.
		const { EngineLink } = await import('./engineLink');
		vi.spyOn(EngineLink.prototype, 'connect').mockRejectedValueOnce(new Error('offline'));
		await dialogs().createChannel('news', 'standard');
		const text = 'Канал #news создан, но подключиться к нему не удалось';
		expect(dialogs().notice).toContain(text);
		module.fail();
		const { laterViews } = await import('./lazyViews');
		await vi.waitFor(() => expect(failedLine()).not.toBeNull());

		later.release();
		await laterViews.preload();
		expect((await lib.screen.findByRole('alert')).textContent).toContain(text);
	});

	it('tries a failed load again at once for a step’s notice that comes while a share waits through the failure', async () => {
		const later = held();
		const page: PageDialogs = {};
		const { module } = await inTheDraftWhileTheLaterViewsLoad(() => later.promise, catchPageDialogs(page));
		const dialogs = () => page.dialogs!;
		vi.stubGlobal('QueltSharing', { take: () => JSON.stringify({ text: 'shared text' }) });
		window.__queltShare!();
		module.fail();
		const { laterViews } = await import('./lazyViews');
		await vi.waitFor(() => expect(failedLine()).not.toBeNull());
		const preload = vi.spyOn(laterViews, 'preload');
		const { EngineLink } = await import('./engineLink');
		vi.spyOn(EngineLink.prototype, 'connect').mockRejectedValueOnce(new Error('offline'));
		await dialogs().createChannel('news', 'standard');
		(await import('svelte')).flushSync();
		expect(preload).toHaveBeenCalled();

		later.release();
		await laterViews.preload();
		expect((await lib.screen.findByRole('alert')).textContent).toContain('Канал #news создан');
	});

	it('marks the open channel’s notification read when the page becomes visible, not before', async () => {
		await storeSession();
		Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
		const { container } = await freshPage();
		await vi.waitFor(() => expect(chatPane(container)?.dataset.chatId).toBe('c-general'));
		// The list that the engine connect loads has arrived, so the pushed item stays.
		await vi.waitFor(async () => expect(await requests('GET', '/notifications')).toHaveLength(1));
		await new Promise((resolve) => setTimeout(resolve, 50));
		const { pushNotification, notifications } = await import('../realtime/notifications');
		const { get } = await import('svelte/store');
		pushNotification({ id: 'n-9', kind: 'mention', channel_id: 'c-general', read_at: null } as never);
		await new Promise((resolve) => setTimeout(resolve, 100));
		expect(await requests('POST', '/notifications/read')).toEqual([]);
		expect(get(notifications).unread).toBe(1);

		Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
		document.dispatchEvent(new Event('visibilitychange'));
		await vi.waitFor(async () => expect(await requests('POST', '/notifications/read')).toHaveLength(1));
		expect(JSON.parse((await requests('POST', '/notifications/read'))[0].body)).toEqual({ channel_id: 'c-general' });
		expect(get(notifications).items[0].read_at).not.toBeNull();
	});

	it('reloads the conversations after a reconnect and for a message in an unknown one', async () => {
		await storeSession();
		const { container } = await freshPage();
		await vi.waitFor(() => expect(chatPane(container)).not.toBeNull());
		const dmLoads = async () => (await requests('GET', '/dms')).length;
		expect(await dmLoads()).toBe(1);

		const { reconnected } = await import('../realtime/connection');
		reconnected.set(true);
		await vi.waitFor(async () => expect(await dmLoads()).toBe(2));

		const { pushNotification } = await import('../realtime/notifications');
		pushNotification({ id: 'n-1', kind: 'dm', channel_id: 'd-alice-bob', read_at: null } as never);
		await new Promise((resolve) => setTimeout(resolve, 100));
		expect(await dmLoads()).toBe(2);
		pushNotification({ id: 'n-2', kind: 'dm', channel_id: 'd-new', read_at: null } as never);
		await vi.waitFor(async () => expect(await dmLoads()).toBe(3));
	});

	it('applies a deep link that arrived before sign-in right after signing in', async () => {
		const { container } = await freshPage();
		const { setPendingDeepLink } = await import('../realtime/pendingDeepLink');
		setPendingDeepLink('c-news', 'm-7', null);
		await lib.fireEvent.input(await lib.screen.findByLabelText('Email'), { target: { value: ALICE.email } });
		await lib.fireEvent.input(lib.screen.getByLabelText('Пароль'), { target: { value: ALICE.password } });
		await lib.fireEvent.click(lib.screen.getByRole('button', { name: 'Войти' }));
		await vi.waitFor(() => expect(chatPane(container)?.dataset.chatId).toBe('c-news'));
		expect(chatPane(container)?.dataset.focusMessageId).toBe('m-7');
	});
});
