// The quick switcher and the chat search in Chromium against the fake server, the page running
// its own engine: server answers shown, results opened, hits stepped through and jumped to.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { gradientPng } from '../../testing/fake-server/src/media/png.js';
import { channelRow } from './messengerSteps.mjs';
import { ALICE, cspViolations, eventually, openPage, useSuite } from './support.mjs';

const suite = useSuite();

async function openSignedIn() {
	const { context, page, consoleLines } = await openPage(suite.browser);
	await page.goto(`${suite.server.url}/version.json`);
	await page.evaluate(async ({ email, password }) => {
		const headers = { 'content-type': 'application/json' };
		const body = JSON.stringify({ email, password, device: { platform: 'web' } });
		const auth = await (await fetch('/auth/login', { method: 'POST', headers, body })).json();
		localStorage.setItem('quelt.auth', JSON.stringify({ token: auth.token, user: auth.user, refresh_token: null }));
	}, ALICE);
	await page.goto(suite.server.url);
	await page.locator('.chat-pane').waitFor();
	return { context, page, consoleLines };
}

const openChat = (page) => page.locator('.chat-pane').getAttribute('data-chat-id');
const focused = (page) => page.locator('.chat-pane').getAttribute('data-focus-message-id');
const rowTexts = (page) => page.locator('.palette .row').evaluateAll((rows) => rows.map((row) => row.textContent.replace(/\s+/g, ' ').trim()));
/** The queries of the requests to `path`, oldest first. */
const queriesTo = (path) =>
	suite.server
		.requests()
		.filter((r) => r.path.split('?')[0] === path)
		.map((r) => Object.fromEntries(new URLSearchParams(r.path.split('?')[1] ?? '')));

/** A key chord as a Russian layout sends it: its own letter, the physical key of the Latin one. */
async function russianChord(page, { key, code, keyCode }) {
	const cdp = await page.context().newCDPSession(page);
	const chord = { modifiers: 2, key, code, windowsVirtualKeyCode: keyCode };
	await page.evaluate(() => {
		window.__chordPrevented = null;
		window.addEventListener('keydown', (event) => setTimeout(() => (window.__chordPrevented = event.defaultPrevented)), { once: true });
	});
	await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...chord });
	await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...chord });
	await cdp.detach();
	await eventually(() => page.evaluate(() => window.__chordPrevented !== null), { what: 'the chord handled' });
	return page.evaluate(() => window.__chordPrevented);
}

describe('keyboard layouts', () => {
	it('opens the quick switcher and the chat search from a Russian layout, keeping the browser out of it', async () => {
		const { context, page } = await openSignedIn();
		assert.equal(await russianChord(page, { key: 'л', code: 'KeyK', keyCode: 75 }), true);
		await page.getByPlaceholder('Каналы, люди, сообщения…').waitFor();
		await page.keyboard.press('Escape');
		await page.getByPlaceholder('Каналы, люди, сообщения…').waitFor({ state: 'detached' });
		assert.equal(await russianChord(page, { key: 'а', code: 'KeyF', keyCode: 70 }), true);
		await page.getByRole('searchbox', { name: 'Поиск в этом чате' }).waitFor();
		await context.close();
	});
});

describe('quick switcher', () => {
	it('finds a channel locally and opens it with the keyboard', async () => {
		const { context, page } = await openSignedIn();
		await page.keyboard.press('Control+k');
		const input = page.getByPlaceholder('Каналы, люди, сообщения…');
		await input.waitFor();
		await input.fill('n');
		assert.deepEqual(await rowTexts(page), ['# general перейти ↵', '# random', 'news', 'BB Bob Brown @bob']);
		await page.keyboard.press('ArrowDown');
		await page.waitForTimeout(400);
		// One character is never sent to the server.
		assert.equal(queriesTo('/search/messages').length + queriesTo('/users/search').length, 0);
		await page.keyboard.press('Enter');
		await input.waitFor({ state: 'detached' });
		assert.equal(await openChat(page), 'c-random');
		assert.deepEqual(await cspViolations(page), []);
		await context.close();
	});

	it('opens a server hit in another chat, its message focused, and starts a conversation with a found person', async () => {
		const { context, page } = await openSignedIn();
		await page.keyboard.press('Control+k');
		const input = page.getByPlaceholder('Каналы, люди, сообщения…');
		await input.fill('minute');
		// The loaded message matches at once; the server's hit takes its place.
		await eventually(async () => /^Bob Brown в @bob · .*Got a minute\?$/.test((await rowTexts(page))[0] ?? ''), {
			what: 'the server hit'
		});
		await page.keyboard.press('Enter');
		await eventually(async () => (await openChat(page)) === 'd-alice-bob', { what: 'the conversation open' });
		assert.equal(await focused(page), 'm-d1');

		// Carol is not verified; a new, verified person is found on the server only.
		suite.server.seed({ users: [{ id: 'u-dora', email: 'dora@example.test', username: 'dora', password: 'dora-password', first_name: 'Dora', last_name: 'Dean' }] });
		await page.keyboard.press('Control+k');
		await input.fill('@do');
		await eventually(async () => (await rowTexts(page)).some((text) => text.includes('@dora')), { what: 'the found person' });
		assert.deepEqual(queriesTo('/users/search').at(-1), { q: 'do' });
		await page.getByRole('option', { name: /Dora Dean/ }).click();
		await eventually(() => suite.server.requests().some((r) => r.method === 'POST' && r.path === '/dms'), { what: 'the conversation started' });
		await eventually(async () => (await openChat(page)) !== 'd-alice-bob', { what: 'the new conversation open' });
		await context.close();
	});
});

describe('chat search', () => {
	it('searches the open chat, steps through its hits and asks the message list to show each', async () => {
		for (let i = 1; i <= 3; i++) suite.server.postMessage({ user_id: 'u-bob', channel_id: 'c-general', body: `release notes part ${i}` });
		const { context, page } = await openSignedIn();
		await page.keyboard.press('Control+f');
		const input = page.getByRole('searchbox', { name: 'Поиск в этом чате' });
		await input.waitFor();
		await input.fill('re');
		await page.getByText('Введите хотя бы три символа.').waitFor();
		// The server matches "releas"; the snippet marks the whole word.
		await input.fill('releas');
		await page.getByText('3 сообщения', { exact: true }).waitFor();
		const marks = await page.locator('.chat-search mark').allTextContents();
		assert.deepEqual(marks, ['release', 'release', 'release']);
		assert.deepEqual(queriesTo('/search/messages'), [{ q: 'releas', channel_id: 'c-general', limit: '30' }]);

		await page.keyboard.press('Enter');
		await eventually(async () => (await focused(page)) !== null, { what: 'the first hit focused' });
		const first = await focused(page);
		assert.equal(await page.locator('.chat-search .hit.active').getAttribute('data-message-id'), first);
		await page.keyboard.press('ArrowDown');
		await eventually(async () => (await focused(page)) !== first, { what: 'the second hit focused' });
		const hits = await page.locator('.chat-search .hit').evaluateAll((rows) => rows.map((row) => row.dataset.messageId));
		assert.equal(await focused(page), hits[1]);

		// Back closes the panel; the query comes back with it for the same chat.
		await page.goBack();
		await page.locator('.chat-search').waitFor({ state: 'detached' });
		await page.keyboard.press('Control+f');
		assert.equal(await input.inputValue(), 'releas');
		await context.close();
	});

	it('loads the history around a hit that is far back before it asks the list to show it', async () => {
		let needle = null;
		for (let i = 1; i <= 300; i++) {
			const message = suite.server.postMessage({ user_id: 'u-bob', channel_id: 'c-general', body: `filler ${i}${i === 5 ? ' needle' : ''}` });
			if (i === 5) needle = message;
		}
		const { context, page } = await openSignedIn();
		// Only the newest page of the channel is loaded.
		await eventually(() => queriesTo('/workspaces/w-acme/channels/c-general/messages').length > 0, { what: 'the first page' });
		assert.ok(queriesTo('/workspaces/w-acme/channels/c-general/messages').every((q) => !('before_seq' in q)));
		await page.keyboard.press('Control+f');
		await page.getByRole('searchbox', { name: 'Поиск в этом чате' }).fill('needle');
		await page.getByText('1 сообщение', { exact: true }).waitFor();
		await page.keyboard.press('Enter');
		await eventually(async () => (await focused(page)) === needle.id, { what: 'the hit focused' });
		const older = queriesTo('/workspaces/w-acme/channels/c-general/messages').filter((q) => 'before_seq' in q);
		assert.deepEqual(older, [{ before_seq: String(needle.seq + 25), limit: '50' }]);
		await context.close();
	});
});


describe('overlays after a whole session', () => {
	const threadPanel = (page) => page.locator('.thread-panel');
	const replyInThread = async (page, id) => {
		await page.locator(`.msg[data-mid="${id}"]`).hover();
		await page.locator(`.msg[data-mid="${id}"]`).getByTitle('Ответить в треде', { exact: true }).click();
		await page.getByPlaceholder('Ответить в треде').waitFor();
	};

	it('closes the thread by ✕, Escape and a change of chat after search, the viewer, the switcher and a notification', async () => {
		const { context, page } = await openSignedIn();
		const address = page.url();
		// A picture of alice's, for the viewer; bob's text, for the search.
		const png = gradientPng(320, 200, '#3b5bdb', '#f783ac').toString('base64');
		await page.locator('.chat-pane textarea').click();
		await page.evaluate(async (base64) => {
			const data = new DataTransfer();
			data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], 'sunrise.png', { type: 'image/png' }));
			const paste = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
			document.querySelector('.chat-pane textarea').dispatchEvent(paste);
		}, png);
		await page.getByRole('dialog', { name: 'Отправить изображение' }).getByRole('button', { name: 'Отправить' }).click();
		const tile = page.locator('.chat-pane .tile').first();
		await eventually(() => tile.isEnabled(), { what: 'the picture ready' });
		suite.server.postMessage({ user_id: 'u-bob', channel_id: 'c-general', body: 'release notes' });

		await page.keyboard.press('Control+f');
		await page.getByRole('searchbox', { name: 'Поиск в этом чате' }).fill('releas');
		await page.getByText('1 сообщение', { exact: true }).waitFor();
		await page.keyboard.press('Enter');
		await eventually(async () => (await focused(page)) !== null, { what: 'the hit focused' });
		const viewer = page.locator('[role="dialog"]:has(> button.close)');
		await tile.click();
		await viewer.waitFor();
		await page.keyboard.press('Escape');
		await viewer.waitFor({ state: 'detached' });
		await page.locator('.chat-search').waitFor();

		await page.keyboard.press('Control+k');
		await page.getByRole('textbox', { name: 'Каналы, люди, сообщения…' }).fill('random');
		await page.keyboard.press('Enter');
		await eventually(async () => (await openChat(page)) === 'c-random', { what: '#random open' });
		await page.locator('.chat-search').waitFor({ state: 'detached' });

		const mention = suite.server.postMessage({ user_id: 'u-bob', channel_id: 'c-general', body: '@alice look' });
		await page.getByTitle('Уведомления').click();
		await page.locator('.notifications-panel .item').first().click();
		await eventually(async () => (await focused(page)) === mention.id, { what: 'the mention focused' });

		await replyInThread(page, mention.id);
		await page.keyboard.type('seen it');
		await page.keyboard.press('Enter');
		await threadPanel(page).getByText('seen it').waitFor();

		await threadPanel(page).getByRole('button', { name: 'Закрыть' }).click();
		await threadPanel(page).waitFor({ state: 'detached' });
		await replyInThread(page, mention.id);
		await page.keyboard.press('Escape');
		await threadPanel(page).waitFor({ state: 'detached' });
		await replyInThread(page, mention.id);
		await channelRow(page, 'random').click();
		await eventually(async () => (await openChat(page)) === 'c-random', { what: '#random open again' });
		assert.equal(await threadPanel(page).count(), 0);
		await page.keyboard.press('Control+f');
		await page.locator('.chat-search').waitFor();
		await channelRow(page, 'general').click();
		await eventually(async () => (await openChat(page)) === 'c-general', { what: '#general open again' });
		assert.equal(await page.locator('.chat-search').count(), 0);
		// No overlay entry is left for Back to close, and Back does not leave the page.
		assert.equal(page.url(), address);
		await context.close();
	});
});
