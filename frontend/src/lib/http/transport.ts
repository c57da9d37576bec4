// The transport every server call finally goes through: the browser's fetch, or in a shell
// the host's REST proxy, installed once by loadShellConfig for the rest of the page's life.

export type Transport = (path: string, init?: RequestInit) => Promise<Response>;

let installed: Transport | null = null;

export function installTransport(transport: Transport): void {
	installed = transport;
}

export function usesNativeRest(): boolean {
	return installed !== null;
}

/** The base of every server call: a path on the server with a fetch-style init. */
export function apiFetch(path: string, init: RequestInit = {}): Promise<Response> {
	if (installed === null) return fetch(path, init);
	// Marks the request for the server as coming from a native shell.
	const headers = new Headers(init.headers);
	headers.set('x-quelt-client', 'native');
	return installed(path, { ...init, headers });
}
