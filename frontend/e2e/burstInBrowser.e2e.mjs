// A burst of messages from the server reaches the screen in a plain browser, where the page runs
// the WebAssembly engine itself: into another channel (its count, then its feed once opened) and
// into the open channel (its last row, and a message posted right after it).
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { channelRow, chatPane, openChat, signInFromPage } from './messengerSteps.mjs';
import { eventually, openPage, useSuite } from './support.mjs';

const suite = useSuite();
const RATE = 40;
const SECONDS = 2;
const TOTAL = RATE * SECONDS;
const LAST = `burst ${TOTAL - 1}`;
// What the page logs when a frame or a state did not reach the screen.
const ENGINE_FAULT = /^pageerror|applyEvent failed|could not be read/;

async function openGeneral() {
	const { context, page, consoleLines } = await openPage(suite.browser);
	await page.goto(`${suite.server.url}/version.json`);
	await page.evaluate(() => {
		localStorage.setItem('quelt.ws', 'w-acme');
		localStorage.setItem('quelt.channel', 'c-general');
		localStorage.setItem('quelt.view', 'ws');
	});
	await signInFromPage(page);
	await page.goto(suite.server.url);
	await chatPane(page).waitFor();
	assert.equal(await openChat(page), 'c-general');
	return { context, page, consoleLines };
}

/** Runs the burst as bob into `channelId` and waits for the server to have posted all of it. */
async function burstInto(channelId) {
	suite.server.startBurst({ user_id: 'u-bob', channel_id: channelId, rate: RATE, seconds: SECONDS });
	await eventually(() => !suite.server.burst().running, { timeout: 60_000, what: 'the burst posted' });
	assert.equal(suite.server.burst().posted, TOTAL);
}

const bodies = (page) => page.locator('.chat-pane .msg .text').allTextContents();
const badge = (page, name) => channelRow(page, name).locator('.badge').textContent({ timeout: 100 }).catch(() => null);

describe('a burst in a browser', () => {
	it('into another channel: every message counted on its row, and all there in its feed once opened', async () => {
		const { context, page, consoleLines } = await openGeneral();
		await burstInto('c-random');
		await eventually(async () => (await badge(page, 'random')) === String(TOTAL), { timeout: 30_000, what: `the count ${TOTAL}` });
		await channelRow(page, 'random').click();
		await eventually(async () => (await openChat(page)) === 'c-random', { what: 'random open' });
		await eventually(async () => (await bodies(page)).at(-1) === LAST, { timeout: 30_000, what: 'the last row' });
		// The rows that fill the view come first, those above them a few a frame after the paint.
		const burstRows = async () => (await bodies(page)).filter((body) => body.startsWith('burst '));
		await eventually(async () => (await burstRows()).length >= TOTAL, { timeout: 30_000, what: `${TOTAL} rows` });
		const shown = await burstRows();
		assert.deepEqual(shown, Array.from({ length: TOTAL }, (_, i) => `burst ${i}`));
		assert.ok(!consoleLines.some((line) => ENGINE_FAULT.test(line)), consoleLines.join('\n'));
		await context.close();
	});

	it('into the open channel: every row there, and a message posted right after it shown behind them', async () => {
		const { context, page, consoleLines } = await openGeneral();
		await burstInto('c-general');
		const composer = page.locator('.chat-pane textarea');
		await composer.fill('after the burst');
		await composer.press('Enter');
		await eventually(async () => (await bodies(page)).at(-1) === 'after the burst', { timeout: 30_000, what: 'the own message' });
		const shown = (await bodies(page)).filter((body) => body.startsWith('burst '));
		assert.equal(shown.length, TOTAL, shown.join(', '));
		assert.equal(shown.at(-1), LAST);
		assert.ok(!consoleLines.some((line) => ENGINE_FAULT.test(line)), consoleLines.join('\n'));
		await context.close();
	});
});
