// Whether the user is looking at the page; the server is told so it can hold back pushes.

export function pageVisible(): boolean {
	return typeof document === 'undefined' || document.visibilityState === 'visible';
}

/** Calls back with `pageVisible` on every visibility change until the returned function is called. */
export function watchVisibility(callback: (visible: boolean) => void): () => void {
	if (typeof document === 'undefined') return () => {};
	const onChange = () => callback(pageVisible());
	document.addEventListener('visibilitychange', onChange);
	return () => document.removeEventListener('visibilitychange', onChange);
}
