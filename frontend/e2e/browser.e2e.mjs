// The front end in a plain browser, served by the fake server at its own origin.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
	ALICE, claimsOf, cspViolations, eventually, expiredToken, openPage, requestsTo,
	storedSession, useSuite
} from './support.mjs';

const suite = useSuite();

const background = (page) => page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);

/** Signs in the way the sign-in screen will: the page's own fetch, so the browser keeps the refresh cookie. */
async function signInAndStore(page, { token } = {}) {
	await page.goto(`${suite.server.url}/version.json`);
	const reply = await page.evaluate(async ({ email, password }) => {
		const res = await fetch('/auth/login', {
			method: 'POST',
			headers: { 'content-type': 'application/json' },
			body: JSON.stringify({ email, password, device: { platform: 'web' } })
		});
		return res.json();
	}, ALICE);
	const session = { token: token?.(reply) ?? reply.token, user: reply.user, refresh_token: reply.refresh_token ?? null };
	await page.evaluate((text) => localStorage.setItem('quelt.auth', text), JSON.stringify(session));
	return reply;
}

describe('host page', () => {
	it('paints the dark background before any script of the bundle, under the policy', async () => {
		const { context, page } = await openPage(suite.browser);
		await page.route('**/_app/**', (route) => route.abort());
		await page.goto(suite.server.url);
		assert.equal(await background(page), 'rgb(15, 19, 24)');
		assert.equal(await page.getAttribute('html', 'data-theme'), null);
		assert.equal(await page.evaluate(() => localStorage.getItem('quelt.theme')), null);

		await page.unroute('**/_app/**');
		await page.reload();
		await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
		assert.equal(await page.evaluate(() => localStorage.getItem('quelt.theme')), 'dark');
		assert.equal(await page.title(), 'Quelt');
		assert.deepEqual(await cspViolations(page), []);
		// The policy is in force: a script the page did not ship does not run.
		const ran = await page.evaluate(async () => {
			const script = document.createElement('script');
			script.textContent = 'window.__injected = true';
			document.head.append(script);
			await new Promise((resolve) => setTimeout(resolve, 50));
			return window.__injected === true;
		});
		assert.equal(ran, false);
		assert.match((await cspViolations(page)).join(), /script-src/);
		await context.close();
	});

	it('paints the light theme before the bundle when it was chosen', async () => {
		const { context, page } = await openPage(suite.browser);
		await page.goto(`${suite.server.url}/version.json`);
		await page.evaluate(() => localStorage.setItem('quelt.theme', 'light'));
		await page.route('**/_app/**', (route) => route.abort());
		await page.goto(suite.server.url);
		assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
		assert.equal(await background(page), 'rgb(238, 241, 246)');
		await page.unroute('**/_app/**');
		await page.reload();
		await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
		assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
		assert.equal(await page.evaluate(() => getComputedStyle(document.body).color), 'rgb(28, 37, 48)');
		await context.close();
	});

	it('replaces a stored theme other than the two by dark', async () => {
		const { context, page } = await openPage(suite.browser);
		await page.goto(`${suite.server.url}/version.json`);
		await page.evaluate(() => localStorage.setItem('quelt.theme', 'Light'));
		await page.goto(suite.server.url);
		await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
		assert.equal(await page.getAttribute('html', 'data-theme'), null);
		assert.equal(await page.evaluate(() => localStorage.getItem('quelt.theme')), 'dark');
		await context.close();
	});

	it('serves the version and build commit', async () => {
		const version = await (await fetch(`${suite.server.url}/version.json`)).json();
		assert.equal(version.version, '0.2.0');
		assert.match(version.commit, /^[0-9a-f]{8}$/);
	});

	it('has the icon its host page names', async () => {
		const { context, page } = await openPage(suite.browser);
		await page.goto(suite.server.url);
		const icon = await page.evaluate(async () => {
			const img = new Image();
			img.src = document.querySelector('link[rel="icon"]').href;
			await img.decode();
			return [img.naturalWidth, img.naturalHeight];
		});
		assert.deepEqual(icon, [32, 32]);
		assert.deepEqual(await cspViolations(page), []);
		await context.close();
	});

	it('loads the host page for any address, where the router shows its error page', async () => {
		const { context, page } = await openPage(suite.browser);
		const response = await page.goto(`${suite.server.url}/some/deep/route`);
		assert.equal(response.status(), 200);
		assert.equal(await page.locator('h1').textContent(), '404');
		assert.deepEqual(await cspViolations(page), []);
		await context.close();
	});
});

describe('session in a browser', () => {
	it('restores the stored session and renews the token before it expires', async () => {
		const { context, page } = await openPage(suite.browser);
		const login = await signInAndStore(page);
		await page.goto(suite.server.url);
		await page.getByTitle('@alice — профиль').waitFor();

		const [refresh] = await eventually(() => requestsTo(suite.server, '/auth/refresh').length && requestsTo(suite.server, '/auth/refresh'), {
			what: 'the timed renewal'
		});
		const body = JSON.parse(refresh.body);
		assert.deepEqual(Object.keys(body), ['device']);
		assert.equal(body.device.platform, 'web');
		assert.equal(body.device.app_version, '0.2.0');
		assert.match(body.device.device_name, /^Chrome \d+$/);
		assert.equal(refresh.headers['x-quelt-client'], undefined);

		const renewed = await eventually(async () => {
			const session = await storedSession(page);
			return session?.token !== login.token && session;
		}, { what: 'the renewed token' });
		assert.equal(claimsOf(renewed.token).sid, claimsOf(login.token).sid);
		assert.equal(renewed.refresh_token, null);
		assert.deepEqual(await cspViolations(page), []);
		await context.close();
	});

	it('renews a restored token that has already expired', async () => {
		const { context, page } = await openPage(suite.browser);
		const login = await signInAndStore(page, { token: (reply) => expiredToken(claimsOf(reply.token).sid) });
		await page.goto(suite.server.url);
		await page.getByTitle('@alice — профиль').waitFor();
		const renewed = await eventually(async () => {
			const session = await storedSession(page);
			return claimsOf(session.token).exp * 1000 > Date.now() && session;
		}, { timeout: 5000, what: 'a token that has not expired' });
		assert.equal(claimsOf(renewed.token).sid, claimsOf(login.token).sid);
		await context.close();
	});

	it('ends the session when the server refuses the renewal', async () => {
		const { context, page } = await openPage(suite.browser);
		await signInAndStore(page, { token: (reply) => expiredToken(claimsOf(reply.token).sid) });
		suite.server.forceNext({ method: 'POST', path: '/auth/refresh', status: 401 });
		await page.goto(suite.server.url);
		await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor({ timeout: 5000 });
		assert.equal(await storedSession(page), null);
		assert.equal(requestsTo(suite.server, '/auth/refresh').length, 1);
		await context.close();
	});

	it('keeps the session when the renewal fails for another reason', async () => {
		const { context, page, consoleLines } = await openPage(suite.browser);
		const login = await signInAndStore(page, { token: (reply) => expiredToken(claimsOf(reply.token).sid) });
		suite.server.forceNext({ method: 'POST', path: '/auth/refresh', status: 503 });
		await page.goto(suite.server.url);
		// The messenger's first load renews once more when the old token is refused; that one succeeds.
		await eventually(() => requestsTo(suite.server, '/auth/refresh').length >= 1, { what: 'the refused renewal' });
		await page.waitForTimeout(500);
		await page.getByTitle('@alice — профиль').waitFor();
		assert.equal(claimsOf((await storedSession(page)).token).sid, claimsOf(login.token).sid);
		assert.equal(consoleLines.filter((line) => line.startsWith('pageerror')).length, 0);
		await context.close();
	});
});

describe('layout', () => {
	it('keeps a full-screen view clear of the on-screen keyboard and the bottom safe inset', async () => {
		const { context, page } = await openPage(suite.browser);
		await page.goto(suite.server.url);
		await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
		const bottomRoom = (insets) =>
			page.evaluate((values) => {
				for (const [name, value] of Object.entries(values)) document.documentElement.style.setProperty(name, value);
				return getComputedStyle(document.querySelector('main')).paddingBottom;
			}, insets);
		assert.equal(await bottomRoom({ '--native-bottom': '34px', '--kb-inset': '300px' }), '300px');
		assert.equal(await bottomRoom({ '--kb-inset': '0px' }), '34px');
		assert.equal(await bottomRoom({ '--kb-inset-native': '120px' }), '120px');
		await context.close();
	});
});
