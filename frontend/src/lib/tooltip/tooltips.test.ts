import { afterEach, describe, expect, it, vi } from 'vitest';
import { placeTooltip, SHOW_DELAY_MS, startTooltips } from './tooltips';

const rect = (left: number, top: number, width: number, height: number) => DOMRect.fromRect({ x: left, y: top, width, height });
const VIEWPORT = { width: 400, height: 300 };

describe('placeTooltip', () => {
	it.each([
		{ name: 'centred below its element', anchor: rect(100, 100, 40, 20), expected: { left: 70, top: 126 } },
		{ name: 'moved left at the right edge', anchor: rect(380, 100, 20, 20), expected: { left: 296, top: 126 } },
		{ name: 'moved right at the left edge', anchor: rect(0, 100, 20, 20), expected: { left: 4, top: 126 } },
		{ name: 'above its element at the bottom edge', anchor: rect(100, 270, 40, 24), expected: { left: 70, top: 244 } },
		{ name: 'inside the viewport when there is room neither below nor above', anchor: rect(100, 0, 40, 300), expected: { left: 70, top: 276 } }
	])('$name', ({ anchor, expected }) => expect(placeTooltip(anchor, { width: 100, height: 20 }, VIEWPORT)).toEqual(expected));
});

interface Shown {
	button: HTMLButtonElement;
	plain: HTMLSpanElement;
}

describe('startTooltips', () => {
	let stop = () => {};
	afterEach(() => {
		stop();
		document.body.replaceChildren();
		vi.useRealTimers();
	});

	function page(): Shown {
		document.body.innerHTML = '<button title="Закрыть тред">✕</button><span>plain</span>';
		// jsdom lays nothing out: the button has a box of its own.
		const button = document.querySelector('button')!;
		button.getClientRects = () => [rect(0, 0, 10, 10)] as unknown as DOMRectList;
		vi.useFakeTimers();
		stop = startTooltips(document);
		return { button, plain: document.querySelector('span')! };
	}
	const tip = () => document.querySelector('.page-tooltip');
	const hover = (element: Element, from: Element | null = null) =>
		element.dispatchEvent(new PointerEvent('pointerover', { bubbles: true, pointerType: 'mouse', relatedTarget: from }));

	it.each<{ name: string; end: (page: Shown) => void | Promise<void> }>([
		{ name: 'its element leaves the page', end: ({ button }) => button.remove() },
		{ name: 'its element is hidden', end: ({ button }) => ((button.getClientRects = () => [] as unknown as DOMRectList), button.setAttribute('hidden', '')) },
		{ name: 'its element loses its title', end: ({ button }) => button.removeAttribute('title') },
		{ name: 'the pointer leaves', end: ({ button, plain }) => void button.dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: plain })) },
		{ name: 'Escape is pressed', end: () => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })) }
	])('shows the title after the delay and goes when $name', async ({ end }) => {
		const shown = page();
		hover(shown.button);
		vi.advanceTimersByTime(SHOW_DELAY_MS - 1);
		expect(tip()).toBeNull();
		vi.advanceTimersByTime(1);
		expect([tip()?.textContent, tip()?.getAttribute('aria-hidden'), shown.button.title]).toEqual(['Закрыть тред', 'true', 'Закрыть тред']);

		await end(shown);
		await Promise.resolve();
		expect(tip()).toBeNull();
	});

	it('follows a title that changes while shown, and shows none for an element gone before the delay', async () => {
		const { button } = page();
		hover(button);
		vi.advanceTimersByTime(SHOW_DELAY_MS);
		button.title = 'Отпустите, чтобы отправить';
		await Promise.resolve();
		expect(tip()?.textContent).toBe('Отпустите, чтобы отправить');

		button.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
		hover(button);
		button.remove();
		vi.advanceTimersByTime(SHOW_DELAY_MS);
		expect(tip()).toBeNull();
	});
});
