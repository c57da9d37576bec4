// Focuses an element once it is on the page: the field a dialog or a screen opens for. Unlike the
// `autofocus` attribute it does not give way to whatever held the focus before (the button that
// opened the dialog, which a click focuses in some engines).
export function takeFocus(element: HTMLElement): void {
	element.focus();
}
