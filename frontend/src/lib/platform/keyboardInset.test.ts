import { afterEach, describe, expect, it, vi } from 'vitest';
import { watchKeyboardInset } from './keyboardInset';

class FakeVisualViewport extends EventTarget {
	height = 800;
	offsetTop = 0;
}

function installViewport(): FakeVisualViewport {
	const viewport = new FakeVisualViewport();
	Object.defineProperty(window, 'visualViewport', { value: viewport, configurable: true });
	vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(800);
	return viewport;
}

const inset = () => document.documentElement.style.getPropertyValue('--kb-inset');

afterEach(() => {
	document.documentElement.removeAttribute('style');
	document.body.replaceChildren();
});

describe('watchKeyboardInset', () => {
	it('keeps --kb-inset at the height the keyboard covers', () => {
		const viewport = installViewport();
		const stop = watchKeyboardInset();
		expect(inset()).toBe('0px');

		viewport.height = 480;
		viewport.dispatchEvent(new Event('resize'));
		expect(inset()).toBe('320px');

		viewport.offsetTop = 20;
		viewport.dispatchEvent(new Event('scroll'));
		expect(inset()).toBe('300px');

		// A viewport taller than the window (zoomed out) covers nothing.
		viewport.height = 900;
		viewport.offsetTop = 0;
		viewport.dispatchEvent(new Event('resize'));
		expect(inset()).toBe('0px');

		stop();
		viewport.height = 100;
		viewport.dispatchEvent(new Event('resize'));
		expect(inset()).toBe('0px');
	});

	it('scrolls the focused text field back into view when the inset changes', async () => {
		installViewport();
		const frames: FrameRequestCallback[] = [];
		vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
		const field = document.createElement('textarea');
		const checkbox = document.createElement('input');
		checkbox.type = 'checkbox';
		document.body.append(field, checkbox);
		field.scrollIntoView = vi.fn();
		checkbox.scrollIntoView = vi.fn();
		const stop = watchKeyboardInset();

		const changeInset = async (value: string) => {
			document.documentElement.style.setProperty('--kb-inset', value);
			await new Promise((resolve) => setTimeout(resolve));
			frames.splice(0).forEach((frame) => frame(0));
		};

		field.focus();
		await changeInset('300px');
		expect(field.scrollIntoView).toHaveBeenCalledWith({ block: 'nearest' });

		checkbox.focus();
		await changeInset('0px');
		expect(checkbox.scrollIntoView).not.toHaveBeenCalled();

		stop();
		field.focus();
		await changeInset('200px');
		expect(field.scrollIntoView).toHaveBeenCalledTimes(1);
	});
});
