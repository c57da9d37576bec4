// Locators and steps on the messenger page that the e2e suites share, in the shell and in a
// browser alike.
import assert from 'node:assert/strict';
import { ALICE, eventually, requestsTo } from './support.mjs';

export const chatPane = (page) => page.locator('.chat-pane');
export const openChat = (page) => chatPane(page).getAttribute('data-chat-id');
export const channelRow = (page, name) => page.locator('.channel-list button.row', { has: page.locator('.name', { hasText: name }) });
export const rowNames = (page) => page.locator('.channel-list .name').allTextContents();

/**
 * An init script that notes, from the page's first moment, every channel-list order shown and
 * whether an empty state ("Нет воркспейсов", "Выберите или создайте канал.") ever showed.
 */
export function watchStartScreens() {
	window.__startScreens = { orders: [], empty: [] };
	const look = () => {
		const names = [...document.querySelectorAll('.channel-list .name')].map((name) => name.textContent.trim()).join(',');
		const orders = window.__startScreens.orders;
		if (names !== '' && orders.at(-1) !== names) orders.push(names);
		const text = document.body?.innerText ?? '';
		for (const empty of ['Нет воркспейсов', 'Выберите или создайте канал.']) {
			if (text.includes(empty) && !window.__startScreens.empty.includes(empty)) window.__startScreens.empty.push(empty);
		}
	};
	new MutationObserver(look).observe(document, { childList: true, subtree: true, characterData: true });
}

/**
 * On a page that `watchStartScreens` watched: the messenger showed no empty state on its way in,
 * and its channel list one order only, with `first` (a mentioned channel) at the top.
 */
export async function assertCalmStart(page, first) {
	assert.equal(await channelRow(page, first).locator('.badge-mention').textContent(), '@1');
	const seen = await page.evaluate(() => window.__startScreens);
	const names = await rowNames(page);
	assert.deepEqual(seen.empty, []);
	assert.deepEqual(seen.orders, [names.join(',')]);
	assert.equal(names[0], first);
}

export async function signInThroughForm(page, { email, password } = ALICE) {
	await page.getByLabel('Email').fill(email);
	await page.getByLabel('Пароль').fill(password);
	await page.getByRole('button', { name: 'Войти' }).click();
}

/**
 * Pins #news and mutes #random from their context menus on a page showing the default seed;
 * both reach the server and hold after a reload; unmuting goes back too, and a refused unpin
 * changes nothing.
 */
export async function pinAndMuteRoundTrip(page, server) {
	await page.goto(server.url);
	await chatPane(page).waitFor();
	await channelRow(page, 'news').click({ button: 'right' });
	await page.getByRole('menuitem', { name: 'Закрепить' }).click();
	await eventually(async () => (await rowNames(page))[0] === 'news', { what: 'the pinned channel on top' });
	await channelRow(page, 'random').click({ button: 'right' });
	await page.getByRole('menuitem', { name: 'Выключить уведомления' }).click();
	await channelRow(page, 'random').getByRole('img', { name: 'Уведомления выключены' }).waitFor();
	const settings = server.requests().filter((r) => r.method === 'PUT' && r.path.endsWith('/settings'));
	assert.deepEqual(settings.map((r) => [r.path, JSON.parse(r.body)]), [
		['/channels/c-news/settings', { pinned: true }],
		['/channels/c-random/settings', { muted: true }]
	]);

	await page.reload();
	await chatPane(page).waitFor();
	assert.deepEqual(await rowNames(page), ['news', 'general', 'random', 'private']);
	await channelRow(page, 'news').getByRole('img', { name: 'Закреплён' }).waitFor();
	await channelRow(page, 'random').getByRole('img', { name: 'Уведомления выключены' }).waitFor();

	await channelRow(page, 'random').click({ button: 'right' });
	await page.getByRole('menuitem', { name: 'Включить уведомления' }).click();
	await channelRow(page, 'random').getByRole('img', { name: 'Уведомления выключены' }).waitFor({ state: 'detached' });
	assert.deepEqual(JSON.parse(requestsTo(server, '/channels/c-random/settings').at(-1).body), { muted: false });
	server.forceNext({ method: 'PUT', path: '/channels/c-news/settings', status: 500 });
	await channelRow(page, 'news').click({ button: 'right' });
	await page.getByRole('menuitem', { name: 'Открепить' }).click();
	await page.waitForTimeout(300);
	assert.deepEqual(await rowNames(page), ['news', 'general', 'random', 'private']);
}

/**
 * Signs in from the page itself (on the server's origin), so that the browser keeps the refresh
 * cookie, and stores the session as the page does. Gives the server's reply.
 */
export function signInFromPage(page, { email, password } = ALICE) {
	return page.evaluate(
		async (credentials) => {
			const headers = { 'content-type': 'application/json' };
			const body = JSON.stringify({ ...credentials, device: { platform: 'web' } });
			const reply = await (await fetch('/auth/login', { method: 'POST', headers, body })).json();
			localStorage.setItem('quelt.auth', JSON.stringify({ token: reply.token, user: reply.user, refresh_token: null }));
			return reply;
		},
		{ email, password }
	);
}

/**
 * Signs alice in as the shell's native client does (its refresh token comes in the reply) and
 * stores that session and `place` ("quelt.<key>" values) at the server's origin. Gives the reply.
 */
export async function storeNativeSession(page, serverUrl, place = {}, { platform = 'windows' } = {}) {
	const reply = await fetch(`${serverUrl}/auth/login`, {
		method: 'POST',
		headers: { 'content-type': 'application/json', 'x-quelt-client': 'native' },
		body: JSON.stringify({ email: ALICE.email, password: ALICE.password, device: { platform } })
	});
	const auth = await reply.json();
	await page.goto(`${serverUrl}/version.json`);
	await page.evaluate(
		({ session, stored }) => {
			localStorage.setItem('quelt.auth', JSON.stringify(session));
			for (const [key, value] of Object.entries(stored)) localStorage.setItem(`quelt.${key}`, value);
		},
		{ session: { token: auth.token, user: auth.user, refresh_token: auth.refresh_token }, stored: place }
	);
	return auth;
}
