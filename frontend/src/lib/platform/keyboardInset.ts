// Keeps the CSS variable --kb-inset at the height that the on-screen keyboard covers, so
// full-screen views can keep their bottom edge (and the focused field) above it.

const TEXT_INPUT_TYPES = new Set(['text', 'search', 'email', 'password', 'tel', 'url', 'number']);

function isTextField(element: Element | null): element is HTMLElement {
	if (element instanceof HTMLTextAreaElement) return true;
	return element instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(element.type);
}

export function watchKeyboardInset(): () => void {
	if (typeof window === 'undefined') return () => {};
	const root = document.documentElement;
	const viewport = window.visualViewport;

	const update = () => {
		if (!viewport) return;
		const inset = Math.max(0, window.innerHeight - viewport.height - viewport.offsetTop);
		root.style.setProperty('--kb-inset', `${inset}px`);
	};
	if (viewport) {
		update();
		viewport.addEventListener('resize', update);
		viewport.addEventListener('scroll', update);
	}

	// A new inset moves the layout; bring the field being typed into back into view.
	const observer = new MutationObserver(() => {
		const focused = document.activeElement;
		if (!isTextField(focused)) return;
		requestAnimationFrame(() => focused.scrollIntoView({ block: 'nearest' }));
	});
	observer.observe(root, { attributes: true, attributeFilter: ['style'] });

	return () => {
		viewport?.removeEventListener('resize', update);
		viewport?.removeEventListener('scroll', update);
		observer.disconnect();
	};
}
