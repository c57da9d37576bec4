// The web-view shell's script bridge: the one way the page reaches the host. The shell
// injects it before any page script runs; its absence means the page runs in a browser.

export interface ShellBridge {
	/** Runs a host command; rejects with the host's plain error text. */
	invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
	/** Delivers each payload of a host event; the returned function stops the delivery. */
	listen(event: string, handler: (payload: unknown) => void): () => void;
	/** The URL under which the web view loads `path` through the custom scheme `scheme`. */
	fileSourceUrl(path: string, scheme: string): string;
}

declare global {
	interface Window {
		__QUELT_SHELL__?: ShellBridge;
	}
}

/** A host command that failed; the message is the host's own text. */
export class ShellError extends Error {
	constructor(message: string) {
		super(message);
		this.name = 'ShellError';
	}
}

function bridge(): ShellBridge | undefined {
	return typeof window === 'undefined' ? undefined : window.__QUELT_SHELL__;
}

export function inShell(): boolean {
	return bridge() !== undefined;
}

/** The text of a rejection, whatever form the host or a script gave it. */
export function errorText(reason: unknown): string {
	if (typeof reason === 'string') return reason;
	if (reason instanceof Error) return reason.message;
	return String(reason);
}

function requireBridge(what: string): ShellBridge {
	const shell = bridge();
	if (!shell) throw new ShellError(`${what}: not running in the desktop shell`);
	return shell;
}

/** Invokes a host command ("name" or "plugin:<plugin>|<command>"). */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
	const shell = requireBridge(cmd);
	try {
		return (await shell.invoke(cmd, args)) as T;
	} catch (reason) {
		throw new ShellError(errorText(reason));
	}
}

export function listen<T>(event: string, handler: (payload: T) => void): () => void {
	return requireBridge(event).listen(event, (payload) => handler(payload as T));
}

/** The URL under which the web view loads `path` through the custom scheme `scheme`. */
export function fileSourceUrl(path: string, scheme: string): string {
	return requireBridge(scheme).fileSourceUrl(path, scheme);
}
