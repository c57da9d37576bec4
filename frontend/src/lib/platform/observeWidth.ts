import type { ActionReturn } from 'svelte/action';

// Tells an element's width (its client width) after each layout that changed it. Read in a resize
// observer, where the layout is already done: mounting the element forces no layout of its own,
// as reading the width at once would in the middle of building the rows. The observer's first
// answer comes after the first layout and before that frame is painted.
export function observeWidth(element: HTMLElement, told: (width: number) => void): ActionReturn<(width: number) => void> {
	let tell = told;
	const observer = new ResizeObserver(() => tell(element.clientWidth));
	observer.observe(element);
	return {
		update(next) {
			tell = next;
		},
		destroy() {
			observer.disconnect();
		}
	};
}
