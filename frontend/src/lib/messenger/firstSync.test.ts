// The start against an engine whose first catch-up never answers: the lists show all the same,
// and the sync may still finish behind them.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { caughtUp, disconnect } from '../engine/client';
import { createWasmEngine } from '../engine/sharedCore';
import { emptySnapshot } from '../realtime/snapshot';
import { adoptSession, clearSession, type AuthResponse } from '../session/authSession';
import { ALICE, reachAsBrowser, useFakeServer } from '../testing/fakeServer';
import { fakeWasmEngine, installFakeSockets } from '../testing/fakeWasmEngine';
import { PageState } from './pageState.svelte';

vi.mock('../engine/sharedCore', () => ({ createWasmEngine: vi.fn() }));
vi.mock('../engine/client', async (original) => ({ ...(await original<typeof import('../engine/client')>()), caughtUp: vi.fn() }));

const suite = useFakeServer();

beforeEach(() => {
	reachAsBrowser(suite.server);
	installFakeSockets();
	const engine = fakeWasmEngine(emptySnapshot());
	vi.mocked(createWasmEngine).mockImplementation(async () => engine);
});

afterEach(async () => {
	await disconnect();
	clearSession();
});

describe('the first catch-up', () => {
	it.each(['resume', 'signin'] as const)('is waited for only so long at a %s: the lists show and the sync finishes behind them', async (entry) => {
		let finish: () => void = () => {};
		vi.mocked(caughtUp).mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
		const reply = await fetch('/auth/login', {
			method: 'POST',
			headers: { 'content-type': 'application/json' },
			body: JSON.stringify({ ...ALICE, device: { platform: 'web' } })
		});
		const page = new PageState({ listed: () => [], push: () => {}, back: () => {} }, () => {});
		const started = page.session.start(entry, adoptSession((await reply.json()) as AuthResponse));
		await vi.waitFor(() => expect(caughtUp).toHaveBeenCalledOnce());
		expect(page.session.booting).toBe(true);

		await started;
		expect([page.session.booting, page.session.failure, page.place.workspace?.id, page.place.current?.id]).toEqual([false, null, 'w-acme', 'c-general']);
		finish();
		await Promise.resolve();
		expect(page.session.failure).toBeNull();
	});
});
