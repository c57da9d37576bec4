// Where the selection of a text area stands on screen. A text area does not report it, so a
// hidden copy of the text area (same box and font) lays out the text before the selection
// followed by the selection in a span, whose rectangle is then the selection's.

const COPIED = [
	'boxSizing',
	'width',
	'paddingTop',
	'paddingRight',
	'paddingBottom',
	'paddingLeft',
	'borderTopWidth',
	'borderRightWidth',
	'borderBottomWidth',
	'borderLeftWidth',
	'fontFamily',
	'fontSize',
	'fontWeight',
	'fontStyle',
	'letterSpacing',
	'lineHeight',
	'textTransform',
	'textIndent',
	'wordSpacing',
	'tabSize'
] as const;

export interface Rect {
	left: number;
	top: number;
	width: number;
	height: number;
}

/** The selection's rectangle relative to the text area's own box. */
export function selectionRect(area: HTMLTextAreaElement, start: number, end: number): Rect {
	const mirror = document.createElement('div');
	const style = getComputedStyle(area);
	for (const property of COPIED) mirror.style[property] = style[property];
	Object.assign(mirror.style, {
		position: 'absolute',
		top: '0',
		left: '0',
		visibility: 'hidden',
		whiteSpace: 'pre-wrap',
		overflowWrap: 'break-word',
		height: 'auto'
	});
	mirror.textContent = area.value.slice(0, start);
	const span = document.createElement('span');
	span.textContent = area.value.slice(start, end) || ' ';
	mirror.append(span);
	document.body.append(mirror);
	try {
		const box = mirror.getBoundingClientRect();
		const rect = span.getBoundingClientRect();
		return {
			left: rect.left - box.left - area.scrollLeft,
			top: rect.top - box.top - area.scrollTop,
			width: rect.width,
			height: rect.height
		};
	} finally {
		mirror.remove();
	}
}

const GAP = 6;

/**
 * The bar's top left relative to the composer: centred over the selection, within the
 * composer's width, above it unless it would leave the window, else below.
 * `selection` is relative to the composer, `composerTop` is the composer's top in the window.
 */
export function barPosition(
	selection: Rect,
	bar: { width: number; height: number },
	composer: { width: number; top: number }
): { left: number; top: number } {
	const centred = selection.left + selection.width / 2 - bar.width / 2;
	const left = Math.max(0, Math.min(centred, composer.width - bar.width));
	const above = selection.top - GAP - bar.height;
	const top = composer.top + above < 0 ? selection.top + selection.height + GAP : above;
	return { left, top };
}
