import type { ActionReturn } from 'svelte/action';

// Tells an element's content width, in whole pixels, after each layout that changed it, as the resize observer's
// entry gives it: nothing reads the element's size, so neither mounting it nor the answer forces a
// layout (a read of `clientWidth` would, at mount in the middle of building the rows, and in the
// answer once an earlier answer has changed the page). The first answer comes after the first
// layout and before that frame is painted.
export function observeWidth(element: HTMLElement, told: (width: number) => void): ActionReturn<(width: number) => void> {
	let tell = told;
	const observer = new ResizeObserver((entries) => {
		const entry = entries.at(-1);
		// Whole pixels, as `clientWidth` gives them.
		if (entry) tell(Math.round(entry.contentRect.width));
	});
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
