// The update bar and the push service worker as a browser gets them from the server.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { signInFromPage } from './messengerSteps.mjs';
import { eventually, openPage, requestsTo, useSuite } from './support.mjs';

const suite = useSuite();

describe('update bar in a browser', () => {
	it('offers a newer front end from /version.json after the first check, and reloads for it', async () => {
		const { context, page } = await openPage(suite.browser);
		await page.clock.install();
		await page.goto(suite.server.url);
		await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
		await page.clock.runFor(14_000);
		assert.equal(await page.getByRole('status').filter({ hasText: 'Доступна версия' }).count(), 0);

		// The same version offers nothing; another one, older or newer, offers a reload.
		await page.clock.runFor(1_000);
		await eventually(() => requestsTo(suite.server, '/version.json').length === 1, { what: 'the first check' });
		assert.equal(await page.getByRole('status').filter({ hasText: 'Доступна версия' }).count(), 0);
		suite.server.setVersion('0.1.0');
		await page.clock.runFor(6 * 3600 * 1000);
		const bar = page.getByRole('status').filter({ hasText: 'Доступна версия 0.1.0' });
		await bar.waitFor();
		const pageLoads = () => requestsTo(suite.server, '/').length;
		const before = pageLoads();
		await bar.getByRole('button', { name: 'Обновить' }).click();
		await eventually(() => pageLoads() === before + 1, { what: 'the reload' });
		await context.close();
	});
});

describe('the about panel', () => {
	it('stays in place when the check’s result appears', async () => {
		const { context, page } = await openPage(suite.browser);
		await page.goto(`${suite.server.url}/version.json`);
		await signInFromPage(page);
		await page.goto(suite.server.url);
		await page.getByTitle('@alice — профиль').click();
		await page.getByRole('dialog', { name: 'Аккаунт' }).getByRole('button', { name: /О приложении/ }).click();
		const about = page.getByRole('dialog', { name: 'О приложении' });
		await about.getByRole('button', { name: 'Проверить обновления' }).waitFor();
		const before = await about.boundingBox();
		await about.getByRole('button', { name: 'Проверить обновления' }).click();
		await about.getByText('У вас последняя версия').waitFor();
		assert.deepEqual(await about.boundingBox(), before);
		await context.close();
	});
});

describe('push service worker', () => {
	it('is served at the site root under its own name', async () => {
		const reply = await fetch(`${suite.server.url}/firebase-messaging-sw.js`);
		assert.equal(reply.status, 200);
		assert.match(reply.headers.get('content-type'), /javascript/);
		assert.match(await reply.text(), /addEventListener\('notificationclick'/);
	});
});
