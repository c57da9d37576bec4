// A stand-in for the web-view shell's script bridge in unit tests: host commands are answered
// by the given handlers, and every call is recorded.
import type { ShellBridge } from '../shell/bridge';

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface FakeShell {
	calls: { cmd: string; args: Record<string, unknown> }[];
	emit(event: string, payload: unknown): void;
}

export function installFakeShell(commands: Record<string, CommandHandler>): FakeShell {
	const listeners = new Map<string, Set<(payload: unknown) => void>>();
	const calls: FakeShell['calls'] = [];
	const bridge: ShellBridge = {
		async invoke(cmd, args) {
			calls.push({ cmd, args });
			const handler = commands[cmd];
			if (!handler) throw `Command ${cmd} not found`;
			return handler(args);
		},
		listen(event, handler) {
			const set = listeners.get(event) ?? new Set();
			set.add(handler);
			listeners.set(event, set);
			return () => set.delete(handler);
		},
		fileSourceUrl: (path, scheme) => `${scheme}://localhost/${path}`
	};
	window.__QUELT_SHELL__ = bridge;
	return {
		calls,
		emit(event, payload) {
			for (const handler of listeners.get(event) ?? []) handler(payload);
		}
	};
}

/** A desktop `app_config` reply; fields may be overridden. */
export function appConfigReply(overrides: Record<string, unknown> = {}) {
	return {
		server_url: 'https://chat.example.test',
		server_url_editable: true,
		updater: 'plugin',
		version: '0.2.0',
		device: {
			platform: 'windows',
			device_name: 'DESK-1',
			os_name: 'Windows',
			os_version: '11',
			details: { arch: 'x86_64', package: 'nsis' }
		},
		...overrides
	};
}

function base64Url(text: string): string {
	const binary = String.fromCharCode(...new TextEncoder().encode(text));
	return btoa(binary).replaceAll('+', '-').replaceAll('/', '_').replaceAll('=', '');
}

/** An unsigned JSON Web Token carrying the given claims. */
export function jwt(claims: Record<string, unknown>): string {
	return `${base64Url('{"alg":"HS256","typ":"JWT"}')}.${base64Url(JSON.stringify(claims))}.c2ln`;
}
