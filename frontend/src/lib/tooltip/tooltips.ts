// The page's own tooltips, for the desktop window: there the web view's tooltips are the
// toolkit's, placed against the screen rather than the window (cut off at its edge) and left
// standing after their element went. A tooltip here shows the `title` of the element under the
// pointer or in the keyboard focus after a short delay, stays inside the viewport, and goes when
// its element goes, is hidden, loses its title, or the pointer or focus leaves it (or on Escape,
// a press or a scroll). Elements keep their `title`, which stays their accessible name or
// description; the shell shows no tooltip of its own.
import './tooltips.css';

export const SHOW_DELAY_MS = 500;
// Space kept between the tooltip and its element, and between the tooltip and the viewport's edge.
const GAP_PX = 6;
const MARGIN_PX = 4;

export interface Placement {
	left: number;
	top: number;
}

/**
 * Where a tooltip of `size` goes for an element at `anchor` in a viewport of `viewport`: centred
 * below it, above it where there is no room below, and moved inside the viewport's edges.
 */
export function placeTooltip(anchor: DOMRectReadOnly, size: { width: number; height: number }, viewport: { width: number; height: number }): Placement {
	const clamp = (value: number, room: number) => Math.max(MARGIN_PX, Math.min(value, room - MARGIN_PX));
	const below = anchor.bottom + GAP_PX;
	const above = anchor.top - GAP_PX - size.height;
	const top = below + size.height + MARGIN_PX <= viewport.height || above < MARGIN_PX ? below : above;
	return {
		left: clamp(anchor.left + anchor.width / 2 - size.width / 2, viewport.width - size.width),
		top: clamp(top, viewport.height - size.height)
	};
}

const titled = (target: EventTarget | null): HTMLElement | null =>
	target instanceof Element ? (target.closest('[title]') as HTMLElement | null) : null;

const shown = (element: HTMLElement) => element.isConnected && element.getClientRects().length > 0 && element.title.trim() !== '';

/** Starts the page's tooltips in `document`; the returned function stops them. */
export function startTooltips(document: Document): () => void {
	const window = document.defaultView!;
	const tip = document.createElement('div');
	tip.className = 'page-tooltip';
	// The element's own title already gives assistive technology this text.
	tip.setAttribute('aria-hidden', 'true');
	let anchor: HTMLElement | null = null;
	let timer: ReturnType<typeof setTimeout> | undefined;

	function hide(): void {
		clearTimeout(timer);
		timer = undefined;
		anchor = null;
		tip.remove();
		watcher.disconnect();
	}

	function show(): void {
		timer = undefined;
		if (anchor === null || !shown(anchor)) return hide();
		tip.textContent = anchor.title;
		if (!tip.isConnected) document.body.append(tip);
		const place = placeTooltip(anchor.getBoundingClientRect(), tip.getBoundingClientRect(), {
			width: document.documentElement.clientWidth,
			height: document.documentElement.clientHeight
		});
		tip.style.left = `${place.left}px`;
		tip.style.top = `${place.top}px`;
	}

	function aim(element: HTMLElement | null): void {
		if (element === anchor) return;
		hide();
		if (element === null) return;
		anchor = element;
		timer = setTimeout(show, SHOW_DELAY_MS);
		watcher.observe(document.body, { subtree: true, childList: true, attributes: true });
	}

	// Whatever changes on the page may take the element away, hide it or change its title.
	const watcher = new MutationObserver((records) => {
		if (anchor === null) return;
		if (!shown(anchor)) return hide();
		if (tip.isConnected && records.some((record) => record.target !== tip && !tip.contains(record.target))) show();
	});

	const listeners: [EventTarget, string, (event: Event) => void][] = [
		[document, 'pointerover', (event) => (event as PointerEvent).pointerType !== 'touch' && aim(titled(event.target))],
		[
			document,
			'pointerout',
			(event) => {
				const to = (event as PointerEvent).relatedTarget;
				if (anchor !== null && !(to instanceof Node && anchor.contains(to))) hide();
			}
		],
		[document, 'focusin', (event) => (event.target as Element).matches?.(':focus-visible') && aim(titled(event.target))],
		[document, 'focusout', (event) => anchor?.contains(event.target as Node) && hide()],
		[document, 'pointerdown', () => hide()],
		[document, 'keydown', (event) => (event as KeyboardEvent).key === 'Escape' && hide()],
		[document, 'scroll', () => hide()],
		[window, 'blur', () => hide()]
	];
	for (const [target, type, listener] of listeners) target.addEventListener(type, listener, true);
	return () => {
		hide();
		for (const [target, type, listener] of listeners) target.removeEventListener(type, listener, true);
	};
}
