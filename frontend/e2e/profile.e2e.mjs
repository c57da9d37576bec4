// The account screens in Chromium, behind the fake shell bridge against the fake server: the account menu, the profile
// editor and the sessions panel.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { gradientPng } from '../../testing/fake-server/src/media/png.js';
import { hostEmit, installFakeHost } from './fakeHost.mjs';
import { ALICE, claimsOf, eventually, openPage, requestsTo, useSuite } from './support.mjs';

const suite = useSuite();

/** Alice's page behind the fake host, on the messenger, signed in from a desktop program. */
async function openMessenger() {
	const { context, page, consoleLines } = await openPage(suite.browser);
	await installFakeHost(context, suite.server.url);
	const auth = await signIn('windows');
	await page.goto(`${suite.server.url}/version.json`);
	await page.evaluate((session) => localStorage.setItem('quelt.auth', JSON.stringify(session)), {
		token: auth.token,
		user: auth.user,
		refresh_token: auth.refresh_token
	});
	await page.goto(suite.server.url);
	await page.locator('.channel-list').waitFor();
	return { context, page, auth, consoleLines };
}

async function signIn(platform, extra = {}) {
	const reply = await fetch(`${suite.server.url}/auth/login`, {
		method: 'POST',
		headers: { 'content-type': 'application/json', 'x-quelt-client': 'native' },
		body: JSON.stringify({ email: ALICE.email, password: ALICE.password, device: { platform, ...extra } })
	});
	return reply.json();
}

const alice = () => suite.server.state.users.get('u-alice');
const openMenu = (page) => page.getByTitle('@alice — профиль').click();
const menu = (page) => page.getByRole('dialog', { name: 'Аккаунт' });

describe('the account menu and the profile editor', () => {
	it('sets a status that clears in 30 minutes and clears it from the menu', async () => {
		const { context, page } = await openMessenger();
		await openMenu(page);
		await menu(page).getByRole('button', { name: /Установить статус…/ }).click();
		await menu(page).waitFor({ state: 'detached' });
		const editor = page.getByRole('dialog', { name: 'Профиль' });
		await editor.getByLabel('Статус').fill('  Обед ');
		await editor.getByLabel('Очистить через').selectOption('30m');
		const before = Date.now();
		await editor.getByRole('button', { name: 'Сохранить' }).click();
		await editor.waitFor({ state: 'detached' });
		assert.deepEqual([alice().status_emoji, alice().status_text], ['💬', 'Обед']);
		const ahead = Date.parse(alice().status_expires_at) - before;
		assert.ok(ahead > 29 * 60_000 && ahead <= 30 * 60_000 + 5_000, `expires ${ahead} ms ahead`);

		await openMenu(page);
		assert.equal((await menu(page).locator('.status').innerText()).replace(/\s+/g, ' ').trim(), '💬 Обед ✕');
		await menu(page).getByTitle('Очистить статус').click();
		await menu(page).getByRole('button', { name: /Установить статус…/ }).waitFor();
		assert.equal(alice().status_text, null);
		await context.close();
	});

	it('uploads a picture and, after "Отмена", shows it on the page', async () => {
		const { context, page } = await openMessenger();
		const railPicture = page.locator('[data-account-button] img');
		assert.equal(await railPicture.count(), 0);
		await openMenu(page);
		await menu(page).getByRole('button', { name: 'Настройки профиля' }).click();
		const editor = page.getByRole('dialog', { name: 'Профиль' });
		await editor.locator('input[type=file]').setInputFiles({ name: 'me.png', mimeType: 'image/png', buffer: gradientPng(64, 64, '#3b5bdb', '#f783ac') });
		await editor.getByRole('button', { name: 'Удалить' }).waitFor();
		assert.equal(alice().avatar.mime, 'image/png');
		await editor.getByRole('button', { name: 'Отмена' }).click();
		await editor.waitFor({ state: 'detached' });
		await railPicture.waitFor();
		assert.match(await railPicture.getAttribute('src'), /^blob:/);
		assert.equal(alice().status_text, null);
		await context.close();
	});

	it('refuses a GIF without sending it', async () => {
		const { context, page } = await openMessenger();
		await openMenu(page);
		await menu(page).getByTitle('Загрузить фото').click();
		const editor = page.getByRole('dialog', { name: 'Профиль' });
		await editor.locator('input[type=file]').setInputFiles({ name: 'me.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') });
		await editor.getByRole('alert').filter({ hasText: 'Только PNG или JPG' }).waitFor();
		assert.deepEqual(requestsTo(suite.server, '/users/me/avatar'), []);
		await context.close();
	});
});

describe('the sessions panel', () => {
	const FIREFOX_WIN = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:128.0) Gecko/20100101 Firefox/128.0';

	async function openPanel(page) {
		await openMenu(page);
		await menu(page).getByRole('button', { name: 'Активные сеансы' }).click();
		const panel = page.getByRole('dialog', { name: 'Активные сеансы' });
		await panel.getByText('Это устройство').waitFor();
		return panel;
	}
	const titles = (panel) => panel.locator('.session .title').allInnerTexts();

	it('lists this device first and ends all others after one confirmation', async () => {
		const { context, page, auth } = await openMessenger();
		await signIn('android', { device_name: 'Pixel 8' });
		await signIn('linux', { device_name: 'laptop' });
		const panel = await openPanel(page);
		assert.equal(await panel.locator('.session').first().getAttribute('data-session-id'), claimsOf(auth.token).sid);
		assert.deepEqual((await titles(panel)).slice(1).sort(), ['Pixel 8', 'laptop']);
		await panel.getByRole('button', { name: 'Завершить все другие сеансы' }).click();
		await panel.getByRole('button', { name: 'Точно завершить все другие сеансы?' }).click();
		await eventually(async () => (await titles(panel)).length === 1, { what: 'only this device left' });
		assert.equal(await panel.getByRole('button', { name: /завершить все другие/i }).count(), 0);
		assert.equal(suite.server.sessions('u-alice').filter((session) => !session.revoked).length, 1);
		assert.equal(requestsTo(suite.server, '/users/me/sessions').filter((r) => r.method === 'DELETE').length, 1);
		await context.close();
	});

	it('loads the open list again when another session is revoked', async () => {
		const { context, page } = await openMessenger();
		await fetch(`${suite.server.url}/auth/login`, {
			method: 'POST',
			headers: { 'content-type': 'application/json', 'user-agent': FIREFOX_WIN },
			body: JSON.stringify({ email: ALICE.email, password: ALICE.password, device: { platform: 'web' } })
		});
		const panel = await openPanel(page);
		assert.equal((await titles(panel))[1], 'Firefox 128');
		const other = panel.locator('.session').nth(1);
		const otherId = await other.getAttribute('data-session-id');
		await other.locator('.summary').click();
		assert.match(await other.locator('.details').innerText(), new RegExp(`Система\\s+Windows 10[\\s\\S]*ID сеанса\\s+${otherId}$`));
		suite.server.revokeSession(otherId);
		await hostEmit(page, 'engine://session_revoked', { session_id: otherId });
		await eventually(async () => (await titles(panel)).length === 1, { what: 'the revoked session gone' });
		await context.close();
	});
});
