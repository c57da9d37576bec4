// The front end inside the desktop shell: a fake bridge injected before the page loads, whose
// `rest_request` is served by the fake server.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { installFakeHost } from './fakeHost.mjs';
import {
	ALICE, claimsOf, cspViolations, eventually, expiredToken, openPage, requestsTo,
	storedSession, useSuite
} from './support.mjs';

const suite = useSuite();

/** Signs in as a shell does (the refresh token comes in the reply body) and stores the session. */
async function signInAndStore(page, { expired = false } = {}) {
	const reply = await (
		await fetch(`${suite.server.url}/auth/login`, {
			method: 'POST',
			headers: { 'content-type': 'application/json', 'x-quelt-client': 'native' },
			body: JSON.stringify({ email: ALICE.email, password: ALICE.password, device: { platform: 'windows' } })
		})
	).json();
	const token = expired ? expiredToken(claimsOf(reply.token).sid) : reply.token;
	await page.goto(`${suite.server.url}/version.json`);
	await page.evaluate(
		(text) => localStorage.setItem('quelt.auth', text),
		JSON.stringify({ token, user: reply.user, refresh_token: reply.refresh_token })
	);
	return reply;
}

describe('session in the desktop shell', () => {
	it('loads the host configuration first and renews the token through the REST proxy', async () => {
		const { context, page } = await openPage(suite.browser);
		const calls = await installFakeHost(context, suite.server.url);
		const login = await signInAndStore(page, { expired: true });
		suite.server.clearRequests();
		calls.length = 0;

		await page.goto(suite.server.url);
		await page.getByTitle('@alice — профиль').waitFor();
		const renewed = await eventually(async () => {
			const session = await storedSession(page);
			return session.refresh_token !== login.refresh_token && session;
		}, { timeout: 5000, what: 'the renewed session' });

		assert.equal(calls[0].cmd, 'app_config');
		// The messenger's own loads follow; this is about the session's calls.
		const proxied = calls
			.filter((c) => c.cmd === 'rest_request' && c.args.request.path.startsWith('/auth/'))
			.map((c) => c.args.request);
		assert.deepEqual(proxied.map((r) => [r.method, r.path]), [['POST', '/auth/refresh']]);
		assert.deepEqual(proxied[0].headers, [
			['content-type', 'application/json'],
			['x-quelt-client', 'native']
		]);

		const [refresh] = requestsTo(suite.server, '/auth/refresh');
		assert.equal(refresh.headers['x-quelt-client'], 'native');
		const body = JSON.parse(refresh.body);
		assert.deepEqual(Object.keys(body), ['refresh_token', 'device']);
		assert.equal(body.refresh_token, login.refresh_token);
		assert.equal(body.device.platform, 'windows');
		assert.equal(body.device.device_name, 'E2E-DESK');
		assert.match(body.device.details.webview, /^Chrome \d+$/);
		assert.equal(body.device.details.os_build, '10.0.22631.4890');

		assert.equal(claimsOf(renewed.token).sid, claimsOf(login.token).sid);
		assert.ok(claimsOf(renewed.token).exp * 1000 > Date.now());
		// The one renewal came from the host, not from the browser.
		assert.equal(requestsTo(suite.server, '/auth/refresh').length, 1);
		assert.doesNotMatch(refresh.headers['user-agent'] ?? '', /Chrome/);
		assert.deepEqual(await cspViolations(page), []);
		await context.close();
	});

	it('ends the session when the server refuses the renewal through the host', async () => {
		const { context, page } = await openPage(suite.browser);
		await installFakeHost(context, suite.server.url);
		await signInAndStore(page, { expired: true });
		suite.server.forceNext({ method: 'POST', path: '/auth/refresh', status: 403 });
		await page.goto(suite.server.url);
		await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor({ timeout: 5000 });
		assert.equal(await storedSession(page), null);
		await context.close();
	});

	it('starts signed out and logs it when the host configuration cannot be had', async () => {
		const { context, page, consoleLines } = await openPage(suite.browser);
		const calls = await installFakeHost(context, suite.server.url, {
			app_config: () => {
				throw new Error('engine actor is not running');
			}
		});
		await signInAndStore(page);
		await page.goto(suite.server.url);
		await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
		assert.ok(consoleLines.some((line) => line.startsWith('error: boot failed')), consoleLines.join('\n'));
		assert.deepEqual(calls.map((c) => c.cmd), ['app_config']);
		await context.close();
	});
});
