// The fake messenger server for unit tests: one child process per test file, reset before each
// test through its control API, and reached either as a browser page reaches it (fetch at the
// page's origin) or through a stand-in shell whose `rest_request` forwards to it as the host does.
import { spawn, type ChildProcess } from 'node:child_process';
import { createInterface } from 'node:readline';
import { resolve } from 'node:path';
import { afterAll, beforeAll, beforeEach, vi } from 'vitest';
import { appConfigReply, installFakeShell, type FakeShell } from './fakeShell';

// Under jsdom a module's import.meta.url is not a file URL; the test runner's __dirname is a path.
const PROGRAM = resolve(__dirname, '../../../../testing/fake-server/bin/fake-server.js');

export const ALICE = { email: 'alice@example.test', password: 'alice-password' };

export interface LoggedRequest {
	method: string;
	path: string;
	headers: Record<string, string>;
	body: string;
}

export interface ForcedReply {
	method?: string;
	path: string;
	status: number;
	body?: unknown;
	headers?: Record<string, string>;
	times?: number;
}

const realFetch = globalThis.fetch;

export class FakeServer {
	constructor(
		readonly url: string,
		private readonly process: ChildProcess
	) {}

	static start(): Promise<FakeServer> {
		// Its stdin is a pipe from this process: if a worker is killed, the server goes with it.
		const child = spawn(process.execPath, [PROGRAM, '--port', '0', '--exit-with-stdin'], {
			stdio: ['pipe', 'pipe', 'inherit']
		});
		return new Promise((resolve, reject) => {
			child.once('error', reject);
			child.once('exit', (code) => reject(new Error(`the fake server stopped at start (${code})`)));
			createInterface({ input: child.stdout! }).once('line', (line) => resolve(new FakeServer(JSON.parse(line).url, child)));
		});
	}

	private async control(method: string, path: string, body?: unknown): Promise<unknown> {
		const reply = await realFetch(`${this.url}/__test${path}`, {
			method,
			headers: body === undefined ? {} : { 'content-type': 'application/json' },
			body: body === undefined ? undefined : JSON.stringify(body)
		});
		if (!reply.ok) throw new Error(`control ${method} ${path}: ${reply.status} ${await reply.text()}`);
		return reply.status === 204 ? undefined : reply.json();
	}

	reset = () => this.control('POST', '/reset', {});
	requests = () => this.control('GET', '/requests') as Promise<LoggedRequest[]>;
	clearRequests = () => this.control('DELETE', '/requests');
	forceNext = (rule: ForcedReply) => this.control('POST', '/force', rule);
	expireSession = (sid: string) => this.control('POST', `/sessions/${sid}/expire`);
	setEmailCode = (code: string | null) => this.control('PUT', '/email-code', { code });

	close(): Promise<void> {
		return new Promise((resolve) => {
			this.process.once('exit', () => resolve());
			this.process.kill('SIGTERM');
		});
	}
}

/** The file's server; read `server` inside tests and hooks, after the file's `beforeAll`. */
export function useFakeServer(): { readonly server: FakeServer } {
	const suite = { server: null as unknown as FakeServer };
	beforeAll(async () => {
		suite.server = await FakeServer.start();
	});
	afterAll(() => suite.server?.close());
	beforeEach(() => suite.server.reset());
	return suite;
}

/** Page fetches of paths go to the server, as at the page's own origin. */
export function reachAsBrowser(server: FakeServer): void {
	vi.stubGlobal('fetch', (path: string, init?: RequestInit) => realFetch(new URL(path, server.url), init));
}

function fromBase64(text: string): Uint8Array {
	return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

function toBase64(bytes: Uint8Array): string {
	let binary = '';
	for (const byte of bytes) binary += String.fromCharCode(byte);
	return btoa(binary);
}

/** A stand-in shell whose REST proxy forwards to the server; load the shell config after it. */
export function reachThroughShell(server: FakeServer): FakeShell {
	return installFakeShell({
		app_config: () => appConfigReply({ server_url: server.url }),
		rest_request: async ({ request }) => {
			const { method, path, headers, body } = request as {
				method: string;
				path: string;
				headers: [string, string][];
				body: string | null;
			};
			const reply = await realFetch(server.url + path, {
				method,
				headers,
				body: body === null ? undefined : (fromBase64(body) as BodyInit)
			});
			return {
				status: reply.status,
				headers: [...reply.headers].filter(([name]) => name !== 'content-length'),
				body: toBase64(new Uint8Array(await reply.arrayBuffer()))
			};
		}
	});
}
