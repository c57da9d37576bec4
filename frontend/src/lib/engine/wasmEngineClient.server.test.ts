// @vitest-environment node
// The browser client's realtime socket against the fake server, the engine a double: frames the
// server fans out to subscribed channels reach the page's stores or the engine, and a dropped
// socket comes back after its delay.
import { get } from 'svelte/store';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { connected, reconnected } from '../realtime/connection';
import { reactions } from '../realtime/reactions';
import { emptySnapshot } from '../realtime/snapshot';
import { fakeWasmEngine, type FakeWasmEngine } from '../testing/fakeWasmEngine';
import { ALICE, useFakeServer } from '../testing/fakeServer';
import { WasmEngineClient } from './wasmEngineClient';

const suite = useFakeServer();

// The test build resolves packages for the browser, where ws is a stub: this is its Node client
// (the one jsdom uses), by its file.
const NodeSocket = createRequire(import.meta.url)(resolve(__dirname, '../../../node_modules/ws/index.js'));

const CHANNELS = [
	{ id: 'c-general', workspace_id: 'w-acme', name: 'general', kind: 'standard' },
	{ id: 'd-alice-bob', workspace_id: '', name: '', kind: 'dm' }
];

let client: WasmEngineClient | null = null;

afterEach(async () => {
	await client?.disconnect();
	client = null;
});

async function signIn(): Promise<string> {
	const reply = await fetch(`${suite.server.url}/auth/login`, {
		method: 'POST',
		headers: { 'content-type': 'application/json', 'x-quelt-client': 'native' },
		body: JSON.stringify({ ...ALICE, device: { platform: 'web' } })
	});
	return ((await reply.json()) as { token: string }).token;
}

/** A page at the fake server's origin, with a WebSocket as the browser has it. */
function pageAtServer(): void {
	vi.stubGlobal('window', { location: new URL(suite.server.url) });
	vi.stubGlobal('WebSocket', NodeSocket);
}

async function inject(frame: Record<string, unknown>, target: Record<string, unknown>): Promise<number> {
	const reply = await fetch(`${suite.server.url}/__test/frames`, {
		method: 'POST',
		headers: { 'content-type': 'application/json' },
		body: JSON.stringify({ ...target, frame })
	});
	return ((await reply.json()) as { delivered: number }).delivered;
}

describe('the browser socket against the server', () => {
	it('subscribes its channels, routes frames, and comes back after a drop', async () => {
		pageAtServer();
		let engine: FakeWasmEngine | null = null;
		client = new WasmEngineClient(async () => (engine = fakeWasmEngine(emptySnapshot())));
		await client.connect(await signIn(), 'u-alice', CHANNELS);
		await vi.waitFor(() => expect(get(connected)).toBe(true), { timeout: 5000 });

		// Channel frames reach only subscribed sockets: delivery shows the subscribe frames arrived.
		const reaction = { type: 'reaction', channel_id: 'd-alice-bob', message_id: 'm-d1', user_id: 'u-bob', emoji: '👍', added: true };
		await vi.waitFor(async () => expect(await inject(reaction, { channel_id: 'd-alice-bob' })).toBeGreaterThan(0));
		await vi.waitFor(() => expect(get(reactions)['m-d1']).toEqual([{ message_id: 'm-d1', user_id: 'u-bob', emoji: '👍' }]));

		const edited = { type: 'message_edited', message_id: 'm-g1', channel_id: 'c-general', seq: 9, body: 'new', edited_at: '2026-01-05T10:00:00Z' };
		await inject(edited, { channel_id: 'c-general' });
		await vi.waitFor(() => expect(engine!.calls).toContain(`applyEvent ${JSON.stringify(edited)}`));
		expect(engine!.calls.some((call) => call.includes('"reaction"'))).toBe(false);

		const dropped = Date.now();
		await fetch(`${suite.server.url}/__test/users/u-alice/drop-sockets`, { method: 'POST' });
		await vi.waitFor(() => expect(get(connected)).toBe(false));
		await vi.waitFor(() => expect(get(reconnected)).toBe(true), { timeout: 5000 });
		expect(Date.now() - dropped).toBeGreaterThanOrEqual(1500);
		expect(get(connected)).toBe(true);
		expect(await inject(reaction, { channel_id: 'd-alice-bob' })).toBeGreaterThan(0);
	}, 20_000);
});
