// The messenger page in Chromium behind the fake shell bridge: the host engine's commands
// recorded, its events sent by the tests. messengerInBrowser.e2e.mjs tells the same stories in a
// browser, where the page runs the engine itself.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { hostEmit, installFakeHost } from './fakeHost.mjs';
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
import { ALICE, cspViolations, eventually, openPage, requestsTo, useSuite, visualText } from './support.mjs';

const suite = useSuite();

const EMPTY_SNAPSHOT = { channels: [], messages: [], online_users: [], unread: {}, mentions: {} };

/** Signs alice in as the shell's native client does, which gets its refresh token in the reply. */
async function nativeLogin() {
	const reply = await fetch(`${suite.server.url}/auth/login`, {
		method: 'POST',
		headers: { 'content-type': 'application/json', 'x-quelt-client': 'native' },
		body: JSON.stringify({ email: ALICE.email, password: ALICE.password, device: { platform: 'windows' } })
	});
	return reply.json();
}

/** A page behind the fake host with alice's session and `place` ("quelt.<key>" values) stored. */
async function openShellPage({ place = {}, commands = {}, signedIn = true, viewport, initScripts } = {}) {
	const { context, page, consoleLines } = await openPage(suite.browser, { initScripts });
	if (viewport) await page.setViewportSize(viewport);
	const calls = await installFakeHost(context, suite.server.url, commands);
	const auth = signedIn ? await nativeLogin() : null;
	await page.goto(`${suite.server.url}/version.json`);
	await page.evaluate(
		({ session, stored }) => {
			if (session) localStorage.setItem('quelt.auth', JSON.stringify(session));
			for (const [key, value] of Object.entries(stored)) localStorage.setItem(`quelt.${key}`, value);
		},
		{ session: auth && { token: auth.token, user: auth.user, refresh_token: auth.refresh_token }, stored: place }
	);
	return { context, page, calls, auth, consoleLines };
}

const connects = (calls) => calls.filter((c) => c.cmd === 'engine_connect');
const connectedIds = (call) => JSON.parse(call.args.channelsJson).map((c) => c.id);

describe('messenger in the desktop shell', () => {
	it('restores the stored place, falling back where the stored one has gone', async () => {
		for (const { place, chat, view } of [
			{ place: { ws: 'w-acme', channel: 'c-random', view: 'ws' }, chat: 'c-random', view: 'ws' },
			{ place: { ws: 'w-acme', channel: 'c-elsewhere', view: 'ws' }, chat: 'c-general', view: 'ws' },
			{ place: { view: 'dms', dm: 'd-gone' }, chat: 'd-alice-bob', view: 'dms' }
		]) {
			const { context, page, calls } = await openShellPage({ place });
			await page.goto(suite.server.url);
			await chatPane(page).waitFor();
			assert.equal(await openChat(page), chat, JSON.stringify(place));
			assert.equal(await page.evaluate(() => localStorage.getItem('quelt.view')), view);
			assert.equal(connects(calls).length, 1);
			assert.deepEqual(connectedIds(connects(calls)[0]), ['c-general', 'c-random', 'c-private', 'c-news', 'd-alice-bob']);
			// The engine was stopped before it was started.
			const commands = calls.map((c) => c.cmd);
			assert.ok(commands.indexOf('engine_disconnect') < commands.indexOf('engine_connect'));
			assert.deepEqual(await cspViolations(page), []);
			await context.close();
		}
	});

	it('lands a user without workspaces in the conversations, the engine connected with them', async () => {
		const { context, page, calls } = await openShellPage({ place: { ws: 'w-acme', view: 'ws' } });
		suite.server.forceNext({ method: 'GET', path: '/workspaces', status: 200, body: [] });
		await page.goto(suite.server.url);
		await chatPane(page).waitFor();
		assert.equal(await openChat(page), 'd-alice-bob');
		assert.match(await page.getByTitle('Личные — вне воркспейсов').getAttribute('class'), /\bactive\b/);
		assert.deepEqual(connectedIds(connects(calls)[0]), ['d-alice-bob']);
		await context.close();
	});

	it('opens a thread from a deep link: the parent channel, the thread, its root in focus', async () => {
		const { context, page, calls, auth } = await openShellPage({ place: { view: 'dms' } });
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
		assert.match(await page.locator('.page-shell').getAttribute('class'), /\bthread-open\b/);
		const tracked = calls.find((c) => c.cmd === 'engine_track_channels');
		assert.deepEqual(JSON.parse(tracked.args.channelsJson), [
			{ id: thread.id, workspace_id: 'w-acme', name: thread.name, kind: 'thread' }
		]);
		assert.ok(calls.some((c) => c.cmd === 'ws_subscribe' && c.args.channelId === thread.id));
		// The address no longer carries the link.
		await eventually(async () => new URL(page.url()).search === '', { what: 'the cleared address' });

		// Back closes the thread and stays on the page.
		await page.goBack();
		await page.locator('.thread-panel').waitFor({ state: 'detached' });
		assert.equal(await openChat(page), 'c-general');
		await context.close();
	});

	it('loads behind the boot screen after a sign-in until the engine has the counts: no empty state, no reorder', async () => {
		let caughtUp = () => {};
		const synced = new Promise((resolve) => (caughtUp = resolve));
		const { context, page, calls } = await openShellPage({
			signedIn: false,
			initScripts: [watchStartScreens],
			commands: { engine_sync: () => synced.then(() => null) }
		});
		await page.goto(suite.server.url);
		await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
		await signInThroughForm(page);
		await eventually(() => calls.some((c) => c.cmd === 'engine_sync'), { what: 'the first sync asked for' });
		assert.equal(await page.locator('.page-shell').count(), 0, 'the messenger waits for the counts');
		// The host's first sync brings a mention in #news, which the list puts first.
		await hostEmit(page, 'engine://state', { ...EMPTY_SNAPSHOT, unread: { 'c-news': 2 }, mentions: { 'c-news': 1 } });
		caughtUp();
		await chatPane(page).waitFor();
		await assertCalmStart(page, 'news');
		await context.close();
	});

	it('shows the lists after a while when the first sync never answers, and takes its counts when they come', async () => {
		const { context, page, calls } = await openShellPage({ commands: { engine_sync: () => new Promise(() => {}) } });
		await page.goto(suite.server.url);
		await chatPane(page).waitFor();
		assert.ok(calls.some((c) => c.cmd === 'engine_sync'));
		await hostEmit(page, 'engine://state', { ...EMPTY_SNAPSHOT, unread: { 'c-news': 2 }, mentions: { 'c-news': 1 } });
		await channelRow(page, 'news').getByText('@1').waitFor();
		await context.close();
	});

	it('says in the banner that a damaged store was set aside, where and what it carried over', async () => {
		let answer = () => {};
		const answered = new Promise((resolve) => (answer = resolve));
		const where = '/home/alice/.local/share/quelt/u-alice.sqlite.damaged';
		const { context, page, calls } = await openShellPage({ commands: { engine_connect: () => answered.then(() => null) } });
		await page.goto(suite.server.url);
		await eventually(() => calls.some((c) => c.cmd === 'engine_connect'), { what: 'the connect asked for' });
		// The host tells of it before its connect answers.
		await hostEmit(page, 'engine://store_set_aside', { set_aside: where, carried_over: 2 });
		answer();
		await chatPane(page).waitFor();
		await hostEmit(page, 'engine://connected', true);
		const banner = page.locator('.banner.failed');
		await banner.waitFor();
		assert.equal(await banner.textContent(), `Не удалось открыть мессенджер: локальная копия данных была повреждена и отложена: ${where}. Неотправленных сообщений перенесено: 2`);
		await context.close();
	});

	it('applies a deep link that came before the sign-in once signed in', async () => {
		const { context, page } = await openShellPage({ signedIn: false });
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

	it('closes the search before the drawer on Back, on a narrow screen', async () => {
		const { context, page } = await openShellPage({ viewport: { width: 600, height: 800 } });
		await page.goto(suite.server.url);
		await chatPane(page).waitFor();
		const shell = page.locator('.page-shell');
		const side = page.locator('aside.side');
		await page.getByRole('button', { name: 'Меню' }).click();
		assert.match(await side.getAttribute('class'), /\bopen\b/);
		await page.keyboard.press('Control+f');
		assert.match(await shell.getAttribute('class'), /\bsearch-open\b/);

		await page.goBack();
		await eventually(async () => !/\bsearch-open\b/.test(await shell.getAttribute('class')), { what: 'the search closed' });
		assert.match(await side.getAttribute('class'), /\bopen\b/);
		await page.goBack();
		await eventually(async () => !/\bopen\b/.test(await side.getAttribute('class')), { what: 'the drawer closed' });
		assert.equal(new URL(page.url()).pathname, '/');
		assert.equal(await openChat(page), 'c-general');

		// A channel choice closes the drawer, and leaves nothing behind for Back.
		await page.getByRole('button', { name: 'Меню' }).click();
		await channelRow(page, 'random').click();
		await eventually(async () => !/\bopen\b/.test(await side.getAttribute('class')), { what: 'the drawer closed' });
		assert.equal(await openChat(page), 'c-random');
		await context.close();
	});

	it('drops the answer of a workspace load that a newer one overtook', async () => {
		suite.server.seed({
			workspaces: [{ id: 'w-beta', name: 'Beta', slug: 'beta', color: '#2f9e44', owner: 'u-alice', members: ['u-alice'] }],
			channels: [{ id: 'c-beta', workspace_id: 'w-beta', name: 'beta-talk', kind: 'standard' }]
		});
		let release = () => {};
		let holding = false;
		let delivered = false;
		const held = new Promise((resolve) => (release = resolve));
		const { context, page, calls } = await openShellPage({
			commands: {
				rest_request: async ({ request }) => {
					const reply = await fetch(suite.server.url + request.path, {
						method: request.method,
						headers: request.headers,
						body: request.body === null ? undefined : Buffer.from(request.body, 'base64')
					});
					const answer = {
						status: reply.status,
						headers: [...reply.headers].filter(([name]) => !['content-length', 'content-encoding'].includes(name)),
						body: Buffer.from(await reply.arrayBuffer()).toString('base64')
					};
					if (holding && request.path === '/workspaces/w-beta/channels') {
						await held;
						delivered = true;
					}
					return answer;
				}
			}
		});
		await page.goto(suite.server.url);
		await chatPane(page).waitFor();
		assert.equal(await openChat(page), 'c-general');

		holding = true;
		await page.getByTitle('Beta').click();
		await eventually(() => calls.some((c) => c.args?.request?.path === '/workspaces/w-beta/channels'), {
			what: 'the held load'
		});
		await page.getByTitle('Acme').click();
		await eventually(() => connects(calls).length === 2, { what: 'the newer load' });
		release();
		await eventually(() => delivered, { what: 'the older answer' });
		await page.waitForTimeout(300);
		assert.equal(await page.locator('.channel-list h2').textContent(), 'Acme');
		assert.deepEqual(await rowNames(page), ['general', 'random', 'private', 'news']);
		assert.equal(await openChat(page), 'c-general');
		assert.equal(connects(calls).length, 2);
		assert.match(await page.getByTitle('Acme').getAttribute('class'), /\bactive\b/);
		await context.close();
	});

	it('shows a mention badge and puts the channel first as its notification arrives, before the engine counts it', async () => {
		const { context, page } = await openShellPage({ place: { ws: 'w-acme', channel: 'c-general', view: 'ws' } });
		await page.goto(suite.server.url);
		await chatPane(page).waitFor();
		// The message itself: an unread count, while the engine's mention count waits for its next sync.
		await hostEmit(page, 'engine://state', { ...EMPTY_SNAPSHOT, unread: { 'c-random': 1 } });
		await eventually(async () => (await channelRow(page, 'random').locator('.badge').count()) === 1, { what: 'the unread badge' });
		await hostEmit(page, 'engine://notification', {
			type: 'notification',
			id: 'n-live',
			kind: 'mention',
			channel_id: 'c-random',
			message_id: 'm-r9',
			author_username: 'bob',
			body: '@alice look',
			created_at: '2026-01-05T09:10:00Z',
			read_at: null
		});
		await eventually(async () => (await channelRow(page, 'random').locator('.badge-mention').count()) === 1, { what: 'the mention badge' });
		assert.equal(await channelRow(page, 'random').locator('.badge-mention').textContent(), '@1');
		assert.equal((await rowNames(page))[0], 'random');
		// Once the engine has it too, it is still one mention.
		await hostEmit(page, 'engine://state', { ...EMPTY_SNAPSHOT, unread: { 'c-random': 1 }, mentions: { 'c-random': 1 } });
		assert.equal(await channelRow(page, 'random').locator('.badge-mention').textContent(), '@1');
		await context.close();
	});

	it('marks the open channel read only while the page is visible', async () => {
		suite.server.postMessage({ user_id: 'u-bob', channel_id: 'c-general', body: '@alice look' });
		const hidden = () => {
			Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
		};
		const { context, page, calls } = await openShellPage({ initScripts: [hidden] });
		await page.goto(suite.server.url);
		await chatPane(page).waitFor();
		await eventually(() => requestsTo(suite.server, '/notifications').length === 1, { what: 'the notification list' });
		const bell = page.getByTitle('Уведомления');
		await eventually(async () => (await bell.getAttribute('aria-label')) === 'Уведомления: 1 непрочитанных', {
			what: 'the unread notification'
		});
		await hostEmit(page, 'engine://state', {
			...EMPTY_SNAPSHOT,
			messages: [{ id: 'm-g4', channel_id: 'c-general', seq: 4, created_at: '2026-01-05T09:10:00Z' }],
			unread: { 'c-general': 1 },
			mentions: { 'c-general': 1 }
		});
		await page.waitForTimeout(300);
		assert.equal(requestsTo(suite.server, '/notifications/read').length, 0);
		assert.equal(calls.filter((c) => c.cmd === 'engine_mark_read').length, 0);
		assert.equal(await channelRow(page, 'general').locator('.badge-mention').textContent(), '@1');

		await page.evaluate(() => {
			Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
			document.dispatchEvent(new Event('visibilitychange'));
		});
		await eventually(() => requestsTo(suite.server, '/notifications/read').length === 1, { what: 'the notifications read' });
		assert.deepEqual(JSON.parse(requestsTo(suite.server, '/notifications/read')[0].body), { channel_id: 'c-general' });
		await eventually(() => calls.some((c) => c.cmd === 'engine_mark_read'), { what: 'the channel read' });
		assert.deepEqual(calls.find((c) => c.cmd === 'engine_mark_read').args, { channelId: 'c-general', seq: 4 });
		await eventually(async () => (await bell.getAttribute('aria-label')) === 'Уведомления', { what: 'the bell cleared' });
		await context.close();
	});

	it('pins and mutes a channel on the server, and finds it so after a reload', async () => {
		const { context, page } = await openShellPage();
		await pinAndMuteRoundTrip(page, suite.server);
		await context.close();
	});
});

describe('workspace logos', () => {
	it('come through the REST path into object URLs in the shell, from the server path in a browser', async () => {
		const { context, page, auth } = await openShellPage();
		const png = Buffer.from(
			'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
			'base64'
		);
		const uploaded = await fetch(`${suite.server.url}/workspaces/w-acme/logo`, {
			method: 'PUT',
			headers: { authorization: `Bearer ${auth.token}`, 'content-type': 'image/png' },
			body: png
		});
		assert.equal(uploaded.status, 204);
		await page.goto(suite.server.url);
		const logo = page.getByTitle('Acme').locator('img');
		await logo.waitFor();
		assert.match(await logo.getAttribute('src'), /^blob:/);
		await eventually(() => logo.evaluate((img) => img.complete && img.naturalWidth === 1), { what: 'the logo shown' });
		assert.deepEqual(await cspViolations(page), []);
		await context.close();

		const browser = await openPage(suite.browser);
		await browser.page.goto(`${suite.server.url}/version.json`);
		await signInFromPage(browser.page);
		await browser.page.goto(suite.server.url);
		const direct = browser.page.getByTitle('Acme').locator('img');
		await direct.waitFor();
		assert.equal(await direct.getAttribute('src'), '/workspaces/w-acme/logo');
		await browser.context.close();
	});
});

// What the server and other users send, shown as it must look: a workspace colour that is no
// colour stays out of the style, and a name with direction controls reorders nothing around it
// (the characters' order on screen is read back from their positions).
describe('server values in the page', () => {
	it('draws a workspace in its colour only when the colour is #rgb or #rrggbb', async () => {
		for (const { color, tint, background } of [
			{ color: '#a1b2c3', tint: '#a1b2c3', background: 'rgb(161, 178, 195)' },
			{ color: 'red; position: fixed; inset: 0; z-index: 9999', tint: '', background: null }
		]) {
			suite.server.reset();
			suite.server.state.workspaces.get('w-acme').color = color;
			const { context, page } = await openShellPage();
			await page.goto(suite.server.url);
			const button = page.getByRole('button', { name: 'Acme', exact: true });
			await button.waitFor();
			const shown = await button.evaluate((el) => {
				const box = el.getBoundingClientRect();
				const style = getComputedStyle(el);
				return {
					tinted: el.classList.contains('tinted'),
					tint: style.getPropertyValue('--ws-color'),
					background: style.backgroundColor,
					position: style.position,
					width: box.width,
					height: box.height
				};
			});
			assert.deepEqual([shown.tinted, shown.tint, shown.position], [tint !== '', tint, 'relative'], color);
			if (background !== null) assert.equal(shown.background, background, 'the button is drawn in its colour');
			else assert.notEqual(shown.background, 'rgb(255, 0, 0)', 'the button is not drawn in the value');
			// The button stays a rail button and the channel list can still be reached.
			assert.ok(shown.width < 80 && shown.height < 80, `${color}: ${JSON.stringify(shown)}`);
			const list = await page.locator('.channel-list').boundingBox();
			const onTop = await page.evaluate(
				([x, y]) => document.elementFromPoint(x, y)?.closest('.channel-list') !== null,
				[list.x + list.width / 2, list.y + list.height / 2]
			);
			assert.ok(onTop, `${color}: the channel list is covered`);
			await context.close();
		}
	});

	it('keeps the line of who is typing in order around a name with a right-to-left override', async () => {
		suite.server.state.users.get('u-bob').first_name = '\u202eBob';
		const { context, page } = await openShellPage();
		await page.goto(suite.server.url);
		await chatPane(page).waitFor();
		const channel = await openChat(page);
		await hostEmit(page, 'engine://typing', { type: 'typing', channel_id: channel, user_id: 'u-bob' });
		await page.locator('.typing').waitFor();
		const line = await visualText(page, '.typing');
		assert.ok(line.endsWith('печатает…'), JSON.stringify(line));
		await context.close();
	});
});

describe('messenger in a browser', () => {
	it('shows the rail and the channel list, and pins round trip through the server', async () => {
		const { context, page, consoleLines } = await openPage(suite.browser);
		await page.goto(`${suite.server.url}/version.json`);
		await signInFromPage(page);
		await page.goto(suite.server.url);
		await page.getByRole('navigation', { name: 'Воркспейсы' }).waitFor();
		await page.locator('.channel-list').waitFor();
		assert.deepEqual(await rowNames(page), ['general', 'random', 'private', 'news']);
		// The browser build's engine connects: it opens alice's database, and the restore goes through.
		const databases = () => page.evaluate(async () => (await indexedDB.databases()).map((db) => db.name));
		await eventually(async () => (await databases()).includes('quelt:u-alice'), { what: "the engine's database" });
		assert.ok(!consoleLines.some((line) => line.startsWith('error: restoring the session failed')), consoleLines.join('\n'));

		await channelRow(page, 'private').click({ button: 'right' });
		await page.getByRole('menuitem', { name: 'Закрепить' }).click();
		await eventually(async () => (await rowNames(page))[0] === 'private', { what: 'the pinned channel on top' });
		assert.deepEqual(JSON.parse(requestsTo(suite.server, '/channels/c-private/settings')[0].body), { pinned: true });
		assert.deepEqual(await cspViolations(page), []);
		await context.close();
	});
});
