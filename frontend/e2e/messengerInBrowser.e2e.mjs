// The messenger page in a plain browser, where the page runs the WebAssembly engine itself
// (IndexedDB and fetch against the fake server): the start, navigation and reading stories
// that messenger.e2e.mjs drives behind the fake shell bridge.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
	assertCalmStart,
	channelRow,
	chatPane,
	openChat,
	pinAndMuteRoundTrip,
	rowNames,
	signInFromPage,
	signInThroughForm,
	watchStartScreens
} from './messengerSteps.mjs';
import { cspViolations, eventually, openPage, requestsTo, useSuite } from './support.mjs';

const suite = useSuite();

/** A page with alice signed in from the page itself (so the browser keeps her refresh cookie) and `place` stored. */
async function openBrowserPage({ place = {}, signedIn = true, initScripts } = {}) {
	const { context, page, consoleLines } = await openPage(suite.browser, { initScripts });
	await page.goto(`${suite.server.url}/version.json`);
	await page.evaluate((stored) => {
		for (const [key, value] of Object.entries(stored)) localStorage.setItem(`quelt.${key}`, value);
	}, place);
	const auth = signedIn ? await signInFromPage(page) : null;
	return { context, page, auth, consoleLines };
}

const engineDatabaseOpen = (page) =>
	eventually(async () => (await page.evaluate(async () => (await indexedDB.databases()).map((db) => db.name))).includes('quelt:u-alice'), {
		what: "the engine's database"
	});
/** Paths of the message pages the engine fetched. */
const messagePages = (server) =>
	server
		.requests()
		.map((r) => (r.method === 'GET' ? r.path.split('?')[0] : ''))
		.filter((path) => path.endsWith('/messages'));

describe('messenger in a browser, with the engine in the page', () => {
	it('restores the stored place, falling back where the stored one has gone', async () => {
		for (const { place, chat, view } of [
			{ place: { ws: 'w-acme', channel: 'c-random', view: 'ws' }, chat: 'c-random', view: 'ws' },
			{ place: { ws: 'w-acme', channel: 'c-elsewhere', view: 'ws' }, chat: 'c-general', view: 'ws' },
			{ place: { view: 'dms', dm: 'd-gone' }, chat: 'd-alice-bob', view: 'dms' }
		]) {
			suite.server.reset();
			const { context, page, consoleLines } = await openBrowserPage({ place });
			await page.goto(suite.server.url);
			await chatPane(page).waitFor();
			assert.equal(await openChat(page), chat, JSON.stringify(place));
			assert.equal(await page.evaluate(() => localStorage.getItem('quelt.view')), view);
			await engineDatabaseOpen(page);
			// The engine follows the workspace's channels and the conversation.
			await eventually(() => messagePages(suite.server).some((path) => path === '/dms/d-alice-bob/messages'), {
				what: 'the conversation synced'
			});
			assert.ok(!consoleLines.some((line) => line.includes('restoring the session failed')), consoleLines.join('\n'));
			assert.deepEqual(await cspViolations(page), []);
			await context.close();
		}
	});

	it('lands a user without workspaces in the conversations, the engine following them', async () => {
		const { context, page } = await openBrowserPage({ place: { ws: 'w-acme', view: 'ws' } });
		suite.server.forceNext({ method: 'GET', path: '/workspaces', status: 200, body: [] });
		await page.goto(suite.server.url);
		await chatPane(page).waitFor();
		assert.equal(await openChat(page), 'd-alice-bob');
		assert.match(await page.getByTitle('Личные — вне воркспейсов').getAttribute('class'), /\bactive\b/);
		await eventually(() => messagePages(suite.server).includes('/dms/d-alice-bob/messages'), { what: 'the conversation synced' });
		assert.ok(!messagePages(suite.server).some((path) => path.startsWith('/workspaces/')), messagePages(suite.server).join());
		await context.close();
	});

	it('opens a thread from a deep link: the parent channel, the thread, its root in focus', async () => {
		const { context, page, auth } = await openBrowserPage({ place: { view: 'dms' } });
		const made = await fetch(`${suite.server.url}/workspaces/w-acme/channels/c-general/threads`, {
			method: 'POST',
			headers: { authorization: `Bearer ${auth.token}`, 'content-type': 'application/json' },
			body: JSON.stringify({ root_message_id: 'm-g2' })
		});
		const thread = await made.json();
		await page.goto(`${suite.server.url}/?channel=${thread.id}&message=m-g3`);
		await page.locator('.thread-panel').waitFor();
		assert.equal(await page.locator('.thread-panel').getAttribute('data-thread-id'), thread.id);
		assert.equal(await page.locator('.thread-panel').getAttribute('data-root-id'), 'm-g2');
		assert.equal(await openChat(page), 'c-general');
		assert.equal(await chatPane(page).getAttribute('data-focus-message-id'), 'm-g2');
		await eventually(async () => new URL(page.url()).search === '', { what: 'the cleared address' });
		await page.goBack();
		await page.locator('.thread-panel').waitFor({ state: 'detached' });
		assert.equal(await openChat(page), 'c-general');
		await context.close();
	});

	it('applies a deep link that came before the sign-in once signed in', async () => {
		const { context, page } = await openBrowserPage({ signedIn: false });
		await page.goto(`${suite.server.url}/?channel=c-news&message=m-n1`);
		await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
		await signInThroughForm(page);
		await eventually(async () => (await chatPane(page).count()) && (await openChat(page)) === 'c-news', {
			what: 'the linked channel'
		});
		assert.equal(await chatPane(page).getAttribute('data-focus-message-id'), 'm-n1');
		assert.match(await channelRow(page, 'news').getAttribute('class'), /\bactive\b/);
		await context.close();
	});

	it('loads behind the boot screen after a sign-in until the engine has synced: no empty state, no reorder', async () => {
		// A mention in #random waits on the server, so the synced list puts it first.
		await suite.server.postMessage({ user_id: 'u-bob', channel_id: 'c-random', body: '@alice look here' });
		const { context, page } = await openBrowserPage({ signedIn: false, initScripts: [watchStartScreens] });
		await page.goto(suite.server.url);
		await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
		await signInThroughForm(page);
		await chatPane(page).waitFor();
		await assertCalmStart(page, 'random');
		await context.close();
	});

	it('drops the answer of a workspace load that a newer one overtook', async () => {
		suite.server.seed({
			workspaces: [{ id: 'w-beta', name: 'Beta', slug: 'beta', color: '#2f9e44', owner: 'u-alice', members: ['u-alice'] }],
			channels: [{ id: 'c-beta', workspace_id: 'w-beta', name: 'beta-talk', kind: 'standard' }]
		});
		const { context, page } = await openBrowserPage();
		let release = () => {};
		const held = new Promise((resolve) => (release = resolve));
		let holding = false;
		let answered = false;
		await page.route('**/workspaces/w-beta/channels', async (route) => {
			if (!holding) return route.continue();
			holding = false;
			await held;
			const reply = await route.fetch();
			await route.fulfill({ response: reply });
			answered = true;
		});
		await page.goto(suite.server.url);
		await chatPane(page).waitFor();
		await engineDatabaseOpen(page);

		holding = true;
		await page.getByTitle('Beta').click();
		await eventually(() => !holding, { what: 'the held load' });
		await page.getByTitle('Acme').click();
		await eventually(async () => (await page.locator('.channel-list h2').textContent()) === 'Acme', { what: 'the newer load' });
		release();
		await eventually(() => answered, { what: 'the older answer' });
		await page.waitForTimeout(500);
		assert.equal(await page.locator('.channel-list h2').textContent(), 'Acme');
		assert.deepEqual(await rowNames(page), ['general', 'random', 'private', 'news']);
		assert.equal(await openChat(page), 'c-general');
		assert.match(await page.getByTitle('Acme').getAttribute('class'), /\bactive\b/);
		// The overtaken load did not reconnect the engine with its channels.
		assert.ok(!messagePages(suite.server).some((path) => path.includes('c-beta')), messagePages(suite.server).join());
		await context.close();
	});

	it('marks the open channel read only while the page is visible', async () => {
		suite.server.postMessage({ user_id: 'u-bob', channel_id: 'c-general', body: '@alice look' });
		const hidden = () => {
			Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
		};
		const { context, page } = await openBrowserPage({ initScripts: [hidden] });
		await page.goto(suite.server.url);
		await chatPane(page).waitFor();
		const bell = page.getByTitle('Уведомления');
		await eventually(async () => (await bell.getAttribute('aria-label')) === 'Уведомления: 1 непрочитанных', {
			what: 'the unread notification'
		});
		// The engine has synced the new message: the row counts the mention.
		await eventually(async () => (await channelRow(page, 'general').locator('.badge-mention').count()) === 1, {
			what: 'the mention badge'
		});
		await page.waitForTimeout(300);
		const readMarker = '/workspaces/w-acme/channels/c-general/read';
		assert.equal(requestsTo(suite.server, '/notifications/read').length, 0);
		assert.equal(requestsTo(suite.server, readMarker).length, 0);

		await page.evaluate(() => {
			Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
			document.dispatchEvent(new Event('visibilitychange'));
		});
		await eventually(() => requestsTo(suite.server, '/notifications/read').length === 1, { what: 'the notifications read' });
		assert.deepEqual(JSON.parse(requestsTo(suite.server, '/notifications/read')[0].body), { channel_id: 'c-general' });
		await eventually(() => requestsTo(suite.server, readMarker).length >= 1, { what: 'the read marker' });
		assert.equal(JSON.parse(requestsTo(suite.server, readMarker)[0].body).last_read_seq, 4);
		await eventually(async () => (await bell.getAttribute('aria-label')) === 'Уведомления', { what: 'the bell cleared' });
		await eventually(async () => (await channelRow(page, 'general').locator('.badge-mention').count()) === 0, {
			what: 'the badge cleared'
		});
		await context.close();
	});

	it('hands no draft of one account to the next: signing out takes them from storage', async () => {
		const { context, page } = await openBrowserPage();
		await page.goto(suite.server.url);
		await chatPane(page).waitFor();
		const composer = chatPane(page).getByPlaceholder('Сообщение…');
		for (const name of ['general', 'private']) {
			await channelRow(page, name).click();
			await page.locator(`.chat-pane[data-chat-id="c-${name}"]`).waitFor();
			await composer.fill(`черновик алисы в ${name}`);
		}
		assert.deepEqual(Object.keys(JSON.parse(await page.evaluate(() => localStorage.getItem('quelt.drafts')))), ['u-alice']);

		await page.getByTitle('@alice — профиль').click();
		await page.getByRole('button', { name: 'Выйти' }).click();
		await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
		assert.equal(await page.evaluate(() => localStorage.getItem('quelt.drafts')), '{}');

		await signInThroughForm(page, { email: 'bob@example.test', password: 'bob-password' });
		await page.getByTitle('@bob — профиль').waitFor();
		for (const name of ['general', 'random']) {
			await channelRow(page, name).click();
			await page.locator(`.chat-pane[data-chat-id="c-${name}"]`).waitFor();
			assert.equal(await composer.inputValue(), '', name);
		}
		assert.equal(await page.getByRole('img', { name: 'Черновик' }).count(), 0);
		assert.ok(!(await page.evaluate(() => JSON.stringify(localStorage))).includes('черновик'));
		await context.close();
	});

	it('pins and mutes a channel on the server, and finds it so after a reload', async () => {
		const { context, page } = await openBrowserPage();
		await pinAndMuteRoundTrip(page, suite.server);
		await context.close();
	});
});
