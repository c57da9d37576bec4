import { fireEvent, render, screen, within } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useFixedClock } from '../format/fixedClock';
import type { ThreadInfo } from '../realtime/threads';
import type { ListAuthor, MessageActions } from './actions';
import MessageList from './MessageList.svelte';
import { KEPT_AT_BOTTOM, PAINTED_STEP_ROWS, SHOWN_AT_FIRST, STEP_ROWS } from './scrollRules';
import { message, pending } from './testing';

vi.mock('../engine/client', () => ({ retryPending: vi.fn(async () => {}) }));

useFixedClock('2024-03-06T15:00:00+03:00');

const person = (username: string, first_name = '', last_name = ''): ListAuthor => ({
	username,
	first_name,
	last_name,
	has_avatar: false,
	avatar_version: 0
});
const AUTHORS = { 'u-alice': person('alice', 'Алиса', 'Смирнова'), 'u-bob': person('bob') };

const ALL_ACTIONS = (): Required<MessageActions> => ({
	onloadolder: vi.fn(async () => {}),
	onsubmitedit: vi.fn(),
	ondelete: vi.fn(),
	oncanceledit: vi.fn(),
	onstartedit: vi.fn(),
	onreply: vi.fn(),
	onforward: vi.fn(),
	onreact: vi.fn(),
	onpin: vi.fn(),
	onopenthread: vi.fn()
});

type Props = Parameters<typeof render<typeof MessageList>>[1] & object;

function show(props: Partial<Props> = {}, actions: MessageActions = ALL_ACTIONS()) {
	const view = render(MessageList, {
		messages: [],
		authors: AUTHORS,
		selfId: 'u-alice',
		token: 'T',
		channelLabel: '#general',
		loading: false,
		threads: {},
		...actions,
		...props
	} as Props);
	return { ...view, actions };
}

const rowOf = (container: HTMLElement, id: string) => container.querySelector<HTMLElement>(`[data-mid="${id}"]`)!;
/** The row with the pointer over it, so its actions are there. */
async function hovered(container: HTMLElement, id: string) {
	await fireEvent.pointerEnter(rowOf(container, id));
	return rowOf(container, id);
}
const titles = (row: HTMLElement) => [...row.querySelectorAll('[role="toolbar"] button')].map((b) => b.getAttribute('title'));

beforeEach(() => {
	vi.stubGlobal('ResizeObserver', class { observe() {} unobserve() {} disconnect() {} });
	Element.prototype.scrollIntoView = vi.fn();
});
afterEach(() => document.body.replaceChildren());

describe('MessageList bodies', () => {
	it('shows the skeleton while loading, the empty state without messages, and a polite log', () => {
		const { container, rerender } = show({ loading: true, messages: [message()] });
		expect(container.querySelectorAll('.skeleton .row')).toHaveLength(3);
		expect(container.querySelector('.msg')).toBeNull();
		rerender({ loading: false, messages: [] });
		expect(screen.getByRole('heading').textContent).toBe('Это начало #general');
		expect(screen.getByText(/^Здесь пока тихо\. Напишите первое сообщение — участники получат его, даже если сейчас офлайн\.$/)).toBeTruthy();
		const log = screen.getByRole('log');
		expect(log.getAttribute('aria-live')).toBe('polite');
	});
});

describe('MessageList rows', () => {
	it('heads a group with the avatar, name and time, and marks continued rows', () => {
		const first = message({ author_id: 'u-bob', created_at: '2024-03-06T10:00:00+03:00' });
		const second = message({ author_id: 'u-bob', created_at: '2024-03-06T10:01:00+03:00' });
		const stranger = message({ author_id: 'u-nobody', created_at: '2024-03-06T10:02:00+03:00' });
		const { container } = show({ messages: [first, second, stranger] });
		expect([...container.querySelectorAll('[role="separator"]')].map((d) => d.textContent)).toEqual(['Сегодня, 6 марта']);
		expect(within(rowOf(container, first.id!)).getByText('@bob')).toBeTruthy();
		expect(within(rowOf(container, first.id!)).getByText('10:00')).toBeTruthy();
		expect(rowOf(container, second.id!).classList.contains('cont')).toBe(true);
		expect(rowOf(container, second.id!).querySelector('.head')).toBeNull();
		expect(within(rowOf(container, stranger.id!)).getByText('@???')).toBeTruthy();
	});

	it('shows the tombstone, the forwarded line, the reply quote, the body and the edit mark', async () => {
		const gone = message({ deleted_at: '2024-03-06T10:00:00Z', body: 'secret' });
		const forwarded = message({
			body: 'Привет **всем**',
			edited_at: '2024-03-06T10:00:00Z',
			forwarded_from: { message_id: null, author_id: 'u-carol', author_name: 'Кэрол', created_at: '2024-03-06T08:30:00+03:00' },
			reply_to: { message_id: 'm-elsewhere', author_id: null, excerpt: '**not markup**', deleted: false }
		});
		const { container } = show({ messages: [gone, forwarded] });
		const tomb = rowOf(container, gone.id!);
		expect(tomb.textContent).toContain('Сообщение удалено');
		expect(tomb.textContent).not.toContain('secret');
		await fireEvent.pointerEnter(tomb);
		expect(tomb.querySelector('[role="toolbar"]')).toBeNull();
		const row = rowOf(container, forwarded.id!);
		expect(row.querySelector('.forwarded')!.textContent!.replace(/\s+/g, ' ').trim()).toBe('Переслано: Кэрол · 08:30');
		// The quoted message is not loaded: plain text, markup not rendered.
		const quote = row.querySelector('.quote')!;
		expect(quote.tagName).toBe('DIV');
		expect(quote.textContent).toContain('Сообщение');
		expect(quote.textContent).toContain('**not markup**');
		expect(row.querySelector('.body b')!.textContent).toBe('всем');
		expect(within(row).getByText('(изменено)')).toBeTruthy();
	});

	it('makes a quote of a loaded message a button that focuses it without the page', () => {
		const quoted = message({ author_id: 'u-alice' });
		const reply = message({ reply_to: { message_id: quoted.id!, author_id: 'u-alice', excerpt: 'x', deleted: true } });
		const { container } = show({ messages: [quoted, reply] });
		const quote = rowOf(container, reply.id!).querySelector<HTMLButtonElement>('button.quote')!;
		expect(quote.textContent).toContain('Алиса Смирнова');
		expect(quote.textContent).toContain('Сообщение удалено');
		fireEvent.click(quote);
		expect(rowOf(container, quoted.id!).classList.contains('flash')).toBe(true);
		expect(Element.prototype.scrollIntoView).toHaveBeenCalledWith({ behavior: 'smooth', block: 'center' });
	});

	it('marks own messages by delivery and lets "Повторить" resend every pending message', async () => {
		const read = message({ author_id: 'u-alice', seq: 7 });
		const sent = message({ author_id: 'u-alice', seq: 8 });
		const sending = pending({ author_id: 'u-alice', client_msg_id: 'c-sending' });
		const failed = pending({ author_id: 'u-alice', status: 'failed', client_msg_id: 'c-failed' });
		const { container } = show({ messages: [read, sent, sending, failed], readSeq: 7 });
		const labels = [...container.querySelectorAll('.msg')].map((row) => row.querySelector('.mark')?.getAttribute('aria-label') ?? null);
		expect(labels).toEqual(['Прочитано', 'Отправлено', 'Отправляется', null]);
		const failedRow = container.querySelectorAll<HTMLElement>('.msg')[3];
		expect(failedRow.classList.contains('failed')).toBe(true);
		expect(within(failedRow).getByText('Не отправлено')).toBeTruthy();
		fireEvent.click(within(failedRow).getByText('Повторить'));
		const { retryPending } = await import('../engine/client');
		expect(retryPending).toHaveBeenCalledOnce();
	});
});

describe('MessageList actions', () => {
	const thread = (reply_count: number, last_reply_at: string | null): ThreadInfo => ({
		thread_channel_id: 't-1',
		parent_channel_id: 'c-general',
		root_message_id: 'x',
		reply_count,
		last_reply_at
	});

	it('offers the hover actions in their order while the pointer is on the row, edit and delete on own messages only', async () => {
		const own = message({ author_id: 'u-alice' });
		const theirs = message({ author_id: 'u-bob' });
		const { container, actions } = show({ messages: [own, theirs] });
		const quick = ['Реакция 👍', 'Реакция 🎉', 'Реакция ✅', 'Реакция 👀'];
		expect(titles(rowOf(container, own.id!))).toEqual([]);
		await hovered(container, theirs.id!);
		expect(titles(await hovered(container, own.id!))).toEqual(['Ответить', 'Переслать', ...quick, 'Закрепить в канале', 'Изменить', 'Удалить', 'Ответить в треде']);
		expect(titles(rowOf(container, theirs.id!))).toEqual(['Ответить', 'Переслать', ...quick, 'Закрепить в канале', 'Ответить в треде']);
		await fireEvent.pointerLeave(rowOf(container, theirs.id!));
		expect(titles(rowOf(container, theirs.id!))).toEqual([]);
		const row = within(rowOf(container, own.id!));
		fireEvent.click(row.getByTitle('Ответить'));
		fireEvent.click(row.getByTitle('Переслать'));
		fireEvent.click(row.getByTitle('Реакция 🎉'));
		fireEvent.click(row.getByTitle('Закрепить в канале'));
		fireEvent.click(row.getByTitle('Изменить'));
		fireEvent.click(row.getByTitle('Удалить'));
		fireEvent.click(row.getByTitle('Ответить в треде'));
		expect(actions.onreply).toHaveBeenCalledWith(own);
		expect(actions.onforward).toHaveBeenCalledWith(own);
		expect(actions.onreact).toHaveBeenCalledWith(own.id, '🎉');
		expect(actions.onpin).toHaveBeenCalledWith(own.id);
		expect(actions.onstartedit).toHaveBeenCalledWith(own.id);
		expect(actions.ondelete).toHaveBeenCalledWith(own.id);
		expect(actions.onopenthread).toHaveBeenCalledWith(own.id);
	});

	it('hides every control whose request is not handled (a conversation: no pin, no threads)', async () => {
		const own = message({ author_id: 'u-alice' });
		const { container } = show(
			{ messages: [own], threads: undefined, reactions: { [own.id!]: [{ message_id: own.id!, user_id: 'u-bob', emoji: '👍' }] } },
			{ onreply: vi.fn(), onreact: vi.fn() }
		);
		expect(titles(await hovered(container, own.id!))).toEqual(['Ответить', 'Реакция 👍', 'Реакция 🎉', 'Реакция ✅', 'Реакция 👀']);
		expect(container.querySelector('.thread')).toBeNull();
	});

	it('folds reaction chips and toggles by the chip’s emoji', () => {
		const m = message();
		const r = (user_id: string, emoji: string) => ({ message_id: m.id!, user_id, emoji });
		const { container, actions } = show({ messages: [m], reactions: { [m.id!]: [r('u-bob', '🎉'), r('u-alice', '🎉'), r('u-bob', '👀')] } });
		const chips = [...rowOf(container, m.id!).querySelectorAll<HTMLButtonElement>('.chip')];
		expect(chips.map((chip) => [chip.textContent, chip.title, chip.classList.contains('mine')])).toEqual([
			['🎉 2', 'Убрать реакцию', true],
			['👀 1', 'Поставить реакцию', false]
		]);
		fireEvent.click(chips[1]);
		expect(actions.onreact).toHaveBeenCalledWith(m.id, '👀');
	});

	it('links a thread with its reply count in words and the last reply’s time', () => {
		const a = message();
		const b = message();
		const { container, actions } = show({
			messages: [a, b],
			threads: { [a.id!]: thread(21, '2024-03-06T11:15:00+03:00'), [b.id!]: thread(3, null) }
		});
		expect(rowOf(container, a.id!).querySelector('.thread')!.textContent!.replace(/\s+/g, ' ')).toBe('21 ответ · 11:15');
		expect(rowOf(container, b.id!).querySelector('.thread')!.textContent).toBe('3 ответа');
		fireEvent.click(rowOf(container, b.id!).querySelector('.thread')!);
		expect(actions.onopenthread).toHaveBeenCalledWith(b.id);
	});

	it('gives a message being sent no actions, chips or thread link', async () => {
		const m = pending({ client_msg_id: 'c-pending' });
		const { container } = show({
			messages: [m],
			reactions: { null: [{ message_id: 'null', user_id: 'u-bob', emoji: '👍' }] },
			threads: { null: thread(1, null) }
		});
		const row = container.querySelector<HTMLElement>('.msg')!;
		await fireEvent.pointerEnter(row);
		expect(row.querySelector('[role="toolbar"]')).toBeNull();
		expect(row.querySelector('.chip')).toBeNull();
		expect(row.querySelector('.thread')).toBeNull();
	});
});

describe('MessageList editing', () => {
	const own = () => message({ author_id: 'u-alice', body: 'старый текст' });
	const editor = (container: HTMLElement) => container.querySelector<HTMLTextAreaElement>('textarea')!;

	it('edits in place: the body as the text, Enter saves the trimmed text, Escape cancels', async () => {
		const m = own();
		const { container, actions } = show({ messages: [m], editingId: m.id });
		expect(editor(container).value).toBe('старый текст');
		expect(document.activeElement).toBe(editor(container));
		expect(screen.getByText('Enter — сохранить · Esc — отменить')).toBeTruthy();
		expect((await hovered(container, m.id!)).querySelector('[role="toolbar"]')).toBeNull();
		await fireEvent.input(editor(container), { target: { value: '  новый  ' } });
		await fireEvent.keyDown(editor(container), { key: 'Enter', shiftKey: true });
		expect(actions.onsubmitedit).not.toHaveBeenCalled();
		await fireEvent.keyDown(editor(container), { key: 'Enter' });
		expect(actions.onsubmitedit).toHaveBeenCalledWith(m.id, 'новый');
		await fireEvent.keyDown(editor(container), { key: 'Escape' });
		expect(actions.oncanceledit).toHaveBeenCalledOnce();
	});

	it('asks to delete when the emptied text is submitted, and disables "Сохранить" meanwhile', async () => {
		const m = own();
		const { container, actions } = show({ messages: [m], editingId: m.id });
		await fireEvent.input(editor(container), { target: { value: '   ' } });
		expect(screen.getByText<HTMLButtonElement>('Сохранить').disabled).toBe(true);
		await fireEvent.keyDown(editor(container), { key: 'Enter' });
		expect(actions.ondelete).toHaveBeenCalledWith(m.id);
		expect(actions.onsubmitedit).not.toHaveBeenCalled();
		fireEvent.click(screen.getByText('Отмена'));
		expect(actions.oncanceledit).toHaveBeenCalledOnce();
	});

	it('keeps the editor’s text while the same message stays in edit, and takes the body of a new one', async () => {
		const a = own();
		const b = message({ author_id: 'u-alice', body: 'второй' });
		const { container, rerender } = show({ messages: [a, b], editingId: a.id });
		await fireEvent.input(editor(container), { target: { value: 'правка' } });
		await rerender({ messages: [{ ...a, body: 'эхо с сервера' }, b], editingId: a.id });
		expect(editor(container).value).toBe('правка');
		await rerender({ editingId: b.id });
		expect(editor(container).value).toBe('второй');
	});
});

describe('MessageList window', () => {
	it('builds the newest 100 rows of a long history, a step at a time, and shows the rows down from a message asked into focus', async () => {
		const history = Array.from({ length: 150 }, (_, i) => message({ seq: i + 1, created_at: `2024-03-06T${String(8 + Math.floor(i / 60)).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}:00+03:00` }));
		const { container, rerender } = show({ messages: history });
		const shown = () => [...container.querySelectorAll<HTMLElement>('.msg')].map((row) => row.dataset.mid);
		await vi.waitFor(() => expect(shown()).toEqual(history.slice(50).map((m) => m.id)));
		await rerender({ messages: [...history, message({ seq: 151 })] });
		expect(shown()[0]).toBe(history[50].id);
		await rerender({ focusMessageId: history[9].id });
		await vi.waitFor(() => expect(rowOf(container, history[9].id!).classList.contains('flash')).toBe(true));
		expect(shown()[0]).toBe(history[9].id);
	});

	it('paints the rows that fill the view first, then adds a few above it a frame, the view staying at the bottom', async () => {
		// A layout of rows 50 px high in a 300 px view, set before the list mounts: the first check of the fill reads it.
		const feedOf = (node: HTMLElement) => node.classList.contains('feed');
		const height = (node: HTMLElement) => node.querySelectorAll('.msg').length * 50;
		const tops = new WeakMap<HTMLElement, number>();
		const bottom = (node: HTMLElement) => Math.max(0, height(node) - 300);
		const layout = {
			scrollHeight: { configurable: true, get(this: HTMLElement) { return feedOf(this) ? height(this) : 0; } },
			clientHeight: { configurable: true, get(this: HTMLElement) { return feedOf(this) ? 300 : 0; } },
			scrollTop: {
				configurable: true,
				get(this: HTMLElement) { return Math.min(tops.get(this) ?? 0, bottom(this)); },
				set(this: HTMLElement, value: number) { tops.set(this, Math.min(Math.max(0, value), bottom(this))); }
			}
		};
		Object.defineProperties(HTMLElement.prototype, layout);
		try {
			const history = Array.from({ length: 150 }, (_, i) => message({ seq: i + 1 }));
			const { container } = show({ messages: history });
			const feed = container.querySelector<HTMLElement>('.feed')!;
			const shown = () => container.querySelectorAll('.msg').length;
			expect(shown()).toBe(STEP_ROWS);
			expect(feed.scrollTop).toBe(bottom(feed));
			const counts = [shown()];
			while (counts.at(-1)! < SHOWN_AT_FIRST) {
				await new Promise((frame) => requestAnimationFrame(frame));
				counts.push(shown());
				expect(feed.scrollTop).toBe(bottom(feed));
			}
			const added = counts.slice(1).map((count, i) => count - counts[i]);
			expect(Math.max(...added)).toBeLessThanOrEqual(PAINTED_STEP_ROWS);
			expect(counts.at(-1)).toBe(SHOWN_AT_FIRST);
			expect(container.querySelector('.msg')?.getAttribute('data-mid')).toBe(history[50].id);
		} finally {
			for (const name of Object.keys(layout)) delete (HTMLElement.prototype as unknown as Record<string, unknown>)[name];
		}
	});

	it('adds a new row at the bottom reading no layout, and brings it into view in the next frame', async () => {
		const history = [message(), message()];
		const { container, rerender } = show({ messages: history });
		const feed = container.querySelector<HTMLElement>('.feed')!;
		await new Promise((frame) => requestAnimationFrame(frame));
		let top = 0;
		const heightRead = vi.fn(() => 900);
		Object.defineProperty(feed, 'scrollHeight', { configurable: true, get: heightRead });
		Object.defineProperty(feed, 'scrollTop', { configurable: true, get: () => top, set: (value: number) => (top = value) });
		const added = message();
		await rerender({ messages: [...history, added] });
		expect(rowOf(container, added.id!)).toBeTruthy();
		expect(heightRead).not.toHaveBeenCalled();
		await new Promise((frame) => requestAnimationFrame(frame));
		expect(top).toBe(900);
	});

	it('stays at the bottom through a burst when letting go of the rows above pulls the view up before the next frame', async () => {
		const history = Array.from({ length: 100 }, (_, i) => message({ seq: i + 1 }));
		const { container, rerender } = show({ messages: history });
		const feed = container.querySelector<HTMLElement>('.feed')!;
		const shown = () => container.querySelectorAll('.msg').length;
		await vi.waitFor(() => expect(shown()).toBe(history.length));
		// A layout of rows 20 px high in a 600 px view: the view cannot stand below the feed's end.
		const height = () => shown() * 20;
		const bottom = () => height() - 600;
		let top = 0;
		Object.defineProperty(feed, 'clientHeight', { configurable: true, get: () => 600 });
		Object.defineProperty(feed, 'scrollHeight', { configurable: true, get: height });
		Object.defineProperty(feed, 'scrollTop', {
			configurable: true,
			get: () => Math.min(top, bottom()),
			set: (value: number) => (top = Math.min(value, bottom()))
		});
		const frame = () => new Promise((next) => requestAnimationFrame(next));
		let messages = [...history, message({ seq: 101 })];
		await rerender({ messages });
		await frame();
		expect(feed.scrollTop).toBe(bottom());
		messages = [...messages, ...Array.from({ length: KEPT_AT_BOTTOM }, (_, i) => message({ seq: 102 + i }))];
		await rerender({ messages });
		expect(shown()).toBe(SHOWN_AT_FIRST);
		// The layout of the shorter feed holds the view at its end, and rows come before the frame.
		top = Math.min(top, bottom());
		messages = [...messages, ...Array.from({ length: 5 }, (_, i) => message({ seq: 102 + KEPT_AT_BOTTOM + i }))];
		await rerender({ messages });
		await fireEvent.scroll(feed);
		await frame();
		expect(feed.scrollTop).toBe(bottom());
		messages = [...messages, message({ seq: 107 + KEPT_AT_BOTTOM })];
		await rerender({ messages });
		await frame();
		expect(shown()).toBe(SHOWN_AT_FIRST + 6);
		expect(feed.scrollTop).toBe(bottom());
	});

	it('lets go of the rows far above the view while the reader stays at the bottom, and builds them again on the way up', async () => {
		const history = Array.from({ length: 100 }, (_, i) => message({ seq: i + 1 }));
		const { container, rerender } = show({ messages: history });
		const shown = () => [...container.querySelectorAll<HTMLElement>('.msg')].map((row) => row.dataset.mid);
		await vi.waitFor(() => expect(shown()).toEqual(history.map((m) => m.id)));
		const burst = [...history, ...Array.from({ length: 250 }, (_, i) => message({ seq: 101 + i }))];
		await rerender({ messages: burst });
		await vi.waitFor(() => expect(shown()).toEqual(burst.slice(-SHOWN_AT_FIRST).map((m) => m.id)));
		expect(SHOWN_AT_FIRST).toBeLessThan(KEPT_AT_BOTTOM);
		await fireEvent.scroll(container.querySelector('.feed')!);
		await vi.waitFor(() => expect(shown()).toEqual(burst.slice(-2 * SHOWN_AT_FIRST).map((m) => m.id)));
	});
});
