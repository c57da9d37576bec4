// The browser engine client over the real WebAssembly engine (IndexedDB and fetch) against the
// fake server: the module compiled from its stream under the app's policy, the synced snapshot
// in `clientState`, frames from the server applied to it, and uploads hashed by the module.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { buildHarness } from './harness.mjs';
import { cspViolations, eventually, openPage, storedSession, useSuite } from './support.mjs';

const suite = useSuite();
let harness;

before(async () => {
	harness = await buildHarness();
});
after(() => harness?.remove());

const CHANNELS = [
	{ id: 'c-general', workspace_id: 'w-acme', name: 'general', kind: 'standard' },
	{ id: 'c-random', workspace_id: 'w-acme', name: 'random', kind: 'standard' }
];

/** The engine page with alice signed in from the page itself, as the sign-in screen does. */
async function openEnginePage() {
	const { context, page, consoleLines } = await openPage(suite.browser);
	const wasmTypes = [];
	page.on('response', (response) => {
		if (response.url().endsWith('.wasm')) wasmTypes.push(response.headers()['content-type']);
	});
	await page.goto(`${suite.server.url}/version.json`);
	await page.evaluate(async () => {
		const login = { email: 'alice@example.test', password: 'alice-password', device: { platform: 'web' } };
		const headers = { 'content-type': 'application/json' };
		const auth = await (await fetch('/auth/login', { method: 'POST', headers, body: JSON.stringify(login) })).json();
		localStorage.setItem('quelt.auth', JSON.stringify({ token: auth.token, user: auth.user, refresh_token: null }));
	});
	assert.ok(await storedSession(page), 'alice is signed in');
	await harness.serve(context, suite.server.url);
	await page.goto(harness.url(suite.server.url, 'engine.html'));
	await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
	return { context, page, consoleLines, wasmTypes };
}

const snapshot = (page) => page.evaluate(() => window.__clientState);
const bodiesIn = (state, channelId) => state.messages.filter((m) => m.channel_id === channelId).map((m) => m.body);

const INJECTED = {
	type: 'message',
	id: 'm-injected',
	channel_id: 'c-random',
	author_id: 'u-bob',
	client_msg_id: 'bob:1',
	seq: 1,
	body: 'Injected hello',
	created_at: '2026-01-06T10:00:00Z',
	reply_to: null,
	forwarded_from: null,
	attachments: []
};

/** The engine page connected to CHANNELS, its first snapshot checked. */
async function connected() {
	const opened = await openEnginePage();
	const { page, wasmTypes, consoleLines } = opened;
	assert.deepEqual(await snapshot(page), { channels: [], messages: [], online_users: [], unread: {}, mentions: {} });
	await page.evaluate((channels) => window.__connect(channels), CHANNELS);
	const synced = await snapshot(page);
	assert.deepEqual(synced.channels.map((c) => c.id).sort(), ['c-general', 'c-random']);
	assert.deepEqual(bodiesIn(synced, 'c-general'), ['Hello, team!', 'Hi Alice', 'Stand-up at ten']);
	assert.ok(synced.messages.every((m) => m.status === 'sent'));
	// The module came from the app's assets as application/wasm and compiled from its stream.
	assert.deepEqual(wasmTypes, ['application/wasm']);
	assert.ok(!consoleLines.some((line) => line.includes('instantiateStreaming')), consoleLines.join('\n'));
	return opened;
}

/** Sends `frame` to c-random once the page's socket has subscribed it. */
const injectIntoRandom = (frame) =>
	eventually(async () => (await suite.server.injectFrame({ channel_id: 'c-random', frame })) > 0, {
		what: 'the subscribed socket'
	});

describe('the browser engine', () => {
	it('connects, publishes the synced snapshot, and the tick brings in what the server got since', async () => {
		const { context, page } = await connected();
		await suite.server.postMessage({ user_id: 'u-bob', channel_id: 'c-random', body: 'Posted meanwhile' });
		await eventually(async () => bodiesIn(await snapshot(page), 'c-random').includes('Posted meanwhile'), {
			timeout: 12_000,
			what: 'the tick sync in clientState'
		});
		assert.equal((await snapshot(page)).unread['c-random'], 1);
		assert.deepEqual(await cspViolations(page), []);
		await context.close();
	});

	it('applies a frame injected through the control API', async () => {
		const { context, page, consoleLines } = await connected();
		await injectIntoRandom(INJECTED);
		await eventually(async () => bodiesIn(await snapshot(page), 'c-random').includes('Injected hello'), {
			what: 'the injected message in clientState'
		});
		const presence = { type: 'presence', user_id: 'u-bob', online: true, last_seen_at: null };
		await suite.server.injectFrame({ user_id: 'u-alice', frame: presence });
		await eventually(async () => (await snapshot(page)).online_users.includes('u-bob'), { what: 'bob online' });
		assert.deepEqual(consoleLines.filter((line) => /applyEvent failed|clearPresence failed/.test(line)), []);
		await context.close();
	});

	it('uploads a file of two chunks announced with the digest the module computed', async () => {
		const { context, page } = await openEnginePage();
		const size = 8 * 1024 * 1024 + 1000;
		const reply = await page.evaluate(({ channelId, size }) => window.__upload(channelId, size), { channelId: 'c-general', size });
		// The server completes an upload only when the bytes it received match the announced digest.
		assert.match(reply.attachmentId, /\S/);
		const chunks = suite.server.requests().filter((r) => r.method === 'PUT' && /^\/uploads\/[^/]+\/chunks\/\d+$/.test(r.path));
		assert.equal(chunks.length, 2);
		assert.deepEqual(await cspViolations(page), []);
		await context.close();
	});
});
