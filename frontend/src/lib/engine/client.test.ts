import { describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../testing/fakeShell';

// The client is made once per page: every test gets a fresh page.
async function freshModule() {
	vi.resetModules();
	const client = await import('./client');
	const { HostEngineClient } = await import('./hostEngineClient');
	const { WasmEngineClient } = await import('./wasmEngineClient');
	return { ...client, HostEngineClient, WasmEngineClient };
}

// The first fresh import transforms both clients' module graphs, slow on a busy machine.
describe('getEngineClient', { timeout: 20_000 }, () => {
	it('is the host client in a shell, the WebAssembly client in a browser, and never replaced', async () => {
		const browser = await freshModule();
		const first = browser.getEngineClient();
		expect(first).toBeInstanceOf(browser.WasmEngineClient);
		installFakeShell({});
		expect(browser.getEngineClient()).toBe(first);

		const shell = await freshModule();
		expect(shell.getEngineClient()).toBeInstanceOf(shell.HostEngineClient);
	});

	it('setToken and disconnect before any use create no client', async () => {
		const fake = installFakeShell({});
		const m = await freshModule();
		m.setToken('t');
		await m.disconnect();
		expect(fake.calls).toEqual([]);
		m.setToken('t2');
		m.getEngineClient();
		m.setToken('t3');
		expect(fake.calls).toEqual([{ cmd: 'engine_set_token', args: { token: 't3' } }]);
	});

	it('sends a plain string as a body, and loads 50 older messages unless told otherwise', async () => {
		const fake = installFakeShell({ engine_enqueue_message: () => 'c:1', engine_load_older: () => 0 });
		const m = await freshModule();
		await m.sendMessage('c1', 'hello');
		await m.sendMessage('c1', { body: '', sticker_id: 's1' });
		await m.loadOlder('c1', 30);
		await m.loadOlder('c1', 30, 10);
		expect(fake.calls.map((call) => call.args)).toEqual([
			{ channelId: 'c1', draftJson: '{"body":"hello"}' },
			{ channelId: 'c1', draftJson: '{"body":"","sticker_id":"s1"}' },
			{ channelId: 'c1', beforeSeq: 30, limit: 50 },
			{ channelId: 'c1', beforeSeq: 30, limit: 10 }
		]);
	});
});
