// Focuses an element once it is on the page: the field a dialog or a screen opens for. Unlike
// Svelte's `autofocus` it does not give way to whatever held the focus before (the button that
// opened a dialog, which a click focuses in some engines). It is marked `autofocus` as well, which
// the router's focus reset at the end of the page's start honours instead of focusing the body.
export function takeFocus(element: HTMLElement): void {
	element.autofocus = true;
	element.focus();
}
