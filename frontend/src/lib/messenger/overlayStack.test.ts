// The overlay stack against a history whose Back is reported a task later, as the browser's is.
import { describe, expect, it } from 'vitest';
import type { Overlay } from './overlays';
import { OverlayStack } from './overlayStack.svelte';

function history() {
	const entries: Overlay[][] = [[]];
	let index = 0;
	let stack: OverlayStack | null = null;
	const fake = {
		attach: (overlays: OverlayStack) => (stack = overlays),
		listed: () => entries[index],
		push(overlays: Overlay[]) {
			entries.splice(index + 1, Infinity, overlays);
			index = entries.length - 1;
		},
		back() {
			setTimeout(() => stack?.historyMoved(entries[(index -= 1)]));
		}
	};
	return fake;
}

const reported = () => new Promise((resolve) => setTimeout(resolve));

describe('OverlayStack', () => {
	it('closes an overlay under another at once, leaving the one over it open, and can close it again later', async () => {
		const fake = history();
		const overlays = new OverlayStack(fake);
		fake.attach(overlays);
		overlays.open('thread');
		overlays.open('drawer');
		overlays.chatChanged();
		expect([overlays.isOpen('thread'), overlays.isOpen('drawer')]).toEqual([false, true]);

		overlays.close('drawer');
		await reported();
		expect(overlays.isOpen('drawer')).toBe(false);
		overlays.open('thread');
		overlays.close('thread');
		await reported();
		expect(overlays.isOpen('thread')).toBe(false);
	});
});
