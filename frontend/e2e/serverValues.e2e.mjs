// What the server and other users send, shown in Chromium behind the fake shell bridge as it
// must look: a workspace colour that is no colour stays out of the style, and a name with
// direction controls reorders nothing around it (attachments.e2e.mjs does the same for a file
// card's name).
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { hostEmit, installFakeHost } from './fakeHost.mjs';
import { ALICE, openPage, useSuite, visualText } from './support.mjs';

const suite = useSuite();

const RLO = '\u202e';

/** Alice's page behind the fake host, on the messenger. */
async function openMessenger() {
	const { context, page } = await openPage(suite.browser);
	await installFakeHost(context, suite.server.url);
	const reply = await fetch(`${suite.server.url}/auth/login`, {
		method: 'POST',
		headers: { 'content-type': 'application/json', 'x-quelt-client': 'native' },
		body: JSON.stringify({ email: ALICE.email, password: ALICE.password, device: { platform: 'windows' } })
	});
	const auth = await reply.json();
	await page.goto(`${suite.server.url}/version.json`);
	await page.evaluate((session) => localStorage.setItem('quelt.auth', JSON.stringify(session)), {
		token: auth.token,
		user: auth.user,
		refresh_token: auth.refresh_token
	});
	await page.goto(suite.server.url);
	await page.locator('.channel-list').waitFor();
	return { context, page };
}

describe('server values in the page', () => {
	it('draws a workspace in its colour only when the colour is #rgb or #rrggbb', async () => {
		for (const { color, tint } of [
			{ color: '#a1b2c3', tint: '#a1b2c3' },
			{ color: 'red; position: fixed; inset: 0; z-index: 9999', tint: '' }
		]) {
			suite.server.reset();
			suite.server.state.workspaces.get('w-acme').color = color;
			const { context, page } = await openMessenger();
			const button = page.getByRole('button', { name: 'Acme', exact: true });
			await button.waitFor();
			const shown = await button.evaluate((el) => {
				const box = el.getBoundingClientRect();
				const style = getComputedStyle(el);
				return { tinted: el.classList.contains('tinted'), tint: style.getPropertyValue('--ws-color'), position: style.position, width: box.width, height: box.height };
			});
			assert.deepEqual([shown.tinted, shown.tint, shown.position], [tint !== '', tint, 'relative'], color);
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
		suite.server.state.users.get('u-bob').first_name = `${RLO}Bob`;
		const { context, page } = await openMessenger();
		await page.locator('.chat-pane').waitFor();
		const channel = await page.locator('.chat-pane').getAttribute('data-chat-id');
		await hostEmit(page, 'engine://typing', { type: 'typing', channel_id: channel, user_id: 'u-bob' });
		await page.locator('.typing').waitFor();
		const line = await visualText(page, '.typing');
		assert.ok(line.endsWith('печатает…'), JSON.stringify(line));
		await context.close();
	});
});
