import { fireEvent, render, screen, within } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Channel, Workspace } from '../api/records';
import type { ChannelCounts } from './channelOrder';
import ChannelList from './ChannelList.svelte';

const WORKSPACE: Workspace = { id: 'w1', name: 'Acme', has_logo: false };

const channel = (id: string, extra: Partial<Channel> = {}): Channel => ({
	id,
	workspace_id: 'w1',
	name: id,
	kind: 'standard',
	...extra
});

const none: ChannelCounts = { unread: {}, mentions: {}, activity: {} };

function show(props: { channels: Channel[]; counts?: Partial<ChannelCounts>; currentId?: string | null; drafts?: Record<string, string> }) {
	const handlers = { onselect: vi.fn(), oncreate: vi.fn(), ontogglemute: vi.fn(), ontogglepin: vi.fn() };
	const view = render(ChannelList, {
		workspace: WORKSPACE,
		currentId: null,
		drafts: {},
		...props,
		counts: { ...none, ...props.counts },
		...handlers
	});
	return { ...view, ...handlers };
}

const row = (name: string) => screen.getByText(name, { selector: '.name' }).closest('button')!;
const rowNames = (container: HTMLElement) => [...container.querySelectorAll('.name')].map((el) => el.textContent);

afterEach(() => document.body.replaceChildren());

describe('ChannelList', () => {
	it('shows the header, the section and the rows in their order with a divider after the pins', () => {
		const { container, oncreate } = show({
			channels: [channel('quiet'), channel('pin', { pinned: true, pinned_at: '2026-01-01' }), channel('loud')],
			counts: { unread: { loud: 1 } }
		});
		expect(screen.getByRole('heading').textContent).toBe('Acme');
		expect(screen.getByText('КАНАЛЫ')).toBeTruthy();
		fireEvent.click(screen.getByTitle('Создать канал'));
		expect(oncreate).toHaveBeenCalledOnce();
		expect(rowNames(container)).toEqual(['pin', 'loud', 'quiet']);
		expect(container.querySelectorAll('hr')).toHaveLength(1);
		expect(within(row('pin')).getByRole('img', { name: 'Закреплён' })).toBeTruthy();
	});

	it('draws no divider without pins', () => {
		const { container } = show({ channels: [channel('a'), channel('b')] });
		expect(container.querySelectorAll('hr')).toHaveLength(0);
	});

	it.each([
		{ name: 'mentions on a muted channel', extra: { muted: true }, unread: 4, mentions: 2,
			label: '2 упоминаний', text: '@2', classes: ['unread', 'muted'] },
		{ name: 'unread on a muted channel', extra: { muted: true }, unread: 4, mentions: 0,
			label: 'Уведомления выключены', text: '', classes: ['muted'] },
		{ name: 'unread on a plain channel', extra: {}, unread: 4, mentions: 0,
			label: '4 непрочитанных', text: '4', classes: ['unread'] }
	])('$name shows one marker', ({ extra, unread, mentions, label, text, classes }) => {
		show({ channels: [channel('c', extra)], counts: { unread: { c: unread }, mentions: { c: mentions } } });
		const button = row('c');
		expect(within(button).getByLabelText(label).textContent?.trim()).toBe(text);
		expect(['unread', 'muted'].filter((name) => button.classList.contains(name))).toEqual(classes);
		expect(button.querySelectorAll('.badge, .bell')).toHaveLength(1);
	});

	it('leads each row with its kind: a loudspeaker, a lock or "#"', () => {
		show({ channels: [channel('b', { kind: 'broadcast' }), channel('p', { kind: 'private' }), channel('s')] });
		const lead = (name: string) => row(name).querySelector('.lead')!;
		expect(lead('s').textContent?.trim()).toBe('#');
		const [loudspeaker, lock] = ['b', 'p'].map((name) => lead(name).querySelector('svg path')?.getAttribute('d'));
		expect(loudspeaker && lock && loudspeaker !== lock).toBe(true);
	});

	it('shows the draft pencil except on the open channel, and only for a draft with text', () => {
		show({
			channels: [channel('open'), channel('other'), channel('blank')],
			currentId: 'open',
			drafts: { open: 'half a thought', other: 'more', blank: '   ' }
		});
		expect(within(row('open')).queryByLabelText('Черновик')).toBeNull();
		expect(within(row('other')).getByLabelText('Черновик')).toBeTruthy();
		expect(within(row('blank')).queryByLabelText('Черновик')).toBeNull();
		expect(row('open').classList.contains('active')).toBe(true);
		expect(row('open').querySelector('.lead')!.classList.contains('accent')).toBe(true);
	});

	it('selects on a click and offers pin and mute on a right-click at the pointer', async () => {
		const muted = channel('m', { muted: true, pinned: true });
		const { onselect, ontogglepin, ontogglemute } = show({ channels: [channel('c'), muted] });
		await fireEvent.click(row('c'));
		expect(onselect).toHaveBeenCalledWith(expect.objectContaining({ id: 'c' }));

		const opened = await fireEvent.contextMenu(row('m'), { clientX: 40, clientY: 120 });
		expect(opened).toBe(false);
		const menu = screen.getByRole('menu');
		expect([menu.style.left, menu.style.top]).toEqual(['40px', '120px']);
		expect(within(menu).getAllByRole('menuitem').map((item) => item.textContent?.trim())).toEqual([
			'Открепить',
			'Включить уведомления'
		]);
		await fireEvent.click(within(menu).getByText('Открепить'));
		expect(ontogglepin).toHaveBeenCalledWith(expect.objectContaining({ id: 'm' }));
		expect(screen.queryByRole('menu')).toBeNull();

		await fireEvent.contextMenu(row('c'));
		expect(screen.getAllByRole('menuitem').map((item) => item.textContent?.trim())).toEqual([
			'Закрепить',
			'Выключить уведомления'
		]);
		await fireEvent.click(screen.getByText('Выключить уведомления'));
		expect(ontogglemute).toHaveBeenCalledWith(expect.objectContaining({ id: 'c' }));
	});

	it.each([
		['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
		['a click on the scrim', (scrim: Element) => fireEvent.click(scrim)],
		['a right-click on the scrim', (scrim: Element) => fireEvent.contextMenu(scrim)],
		['a window resize', () => fireEvent(window, new Event('resize'))]
	])('%s closes the menu without a choice', async (_, close) => {
		const { container, ontogglepin, ontogglemute } = show({ channels: [channel('c')] });
		await fireEvent.contextMenu(row('c'));
		await close(container.ownerDocument.querySelector('.scrim')!);
		await Promise.resolve();
		expect(screen.queryByRole('menu')).toBeNull();
		expect(ontogglepin).not.toHaveBeenCalled();
		expect(ontogglemute).not.toHaveBeenCalled();
	});

	it('measures no row for counts that move none, and animates those that do move', async () => {
		const channels = [channel('a'), channel('b'), channel('c')];
		const { container, rerender } = show({ channels, counts: { activity: { a: 3, b: 2, c: 1 } } });
		const measured = vi.spyOn(Element.prototype, 'getBoundingClientRect');
		try {
			await rerender({ counts: { ...none, activity: { a: 4, b: 2, c: 1 }, unread: { a: 1 } } });
			expect(row('a').classList.contains('unread')).toBe(true);
			expect(measured).not.toHaveBeenCalled();
			await rerender({ counts: { ...none, activity: { a: 4, b: 2, c: 5 } } });
			expect(rowNames(container)).toEqual(['c', 'a', 'b']);
			expect(measured).toHaveBeenCalled();
		} finally {
			measured.mockRestore();
		}
	});
});
