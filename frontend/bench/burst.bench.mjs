// A burst in a plain browser, where the page runs the WebAssembly engine against the fake server
// (run `npm run build` first): 200 messages a second for 10 s from bob, on top of 8,000 stored,
// into another channel of the open workspace and into the open channel. Measured to what the
// page shows: the count on the other channel's row, the last row of the open channel's feed,
// each from the burst's last frame; then a message posted right after the burst, from its Enter
// to its row, and the other channel opened, from the click to its last row. The reference in the
// same run is one message from bob into the idle open channel, from its post to its row.
import { launchBrowser, openPage, startServer } from '../e2e/support.mjs';
import { signInFromPage } from '../e2e/messengerSteps.mjs';

const RATE = 200;
const SECONDS = 10;
const TOTAL = RATE * SECONDS;
const STORED = 8000;
const LIMIT_MS = 120_000;

const browser = await launchBrowser();
const server = await startServer();

async function openGeneral() {
	const { context, page } = await openPage(browser);
	await page.setViewportSize({ width: 1200, height: 800 });
	await page.goto(`${server.url}/version.json`);
	await page.evaluate(() => {
		localStorage.setItem('quelt.ws', 'w-acme');
		localStorage.setItem('quelt.channel', 'c-general');
		localStorage.setItem('quelt.view', 'ws');
	});
	await signInFromPage(page);
	await page.goto(server.url);
	await page.locator('.chat-pane[data-chat-id="c-general"] .msg').first().waitFor({ timeout: LIMIT_MS });
	return { context, page };
}

const waitOptions = { polling: 'raf', timeout: LIMIT_MS };

/** The wall-clock time at which the open channel's last row first shows `body`, checked every frame. */
async function lastRowAt(page, body) {
	const handle = await page.waitForFunction(
		(text) => ([...document.querySelectorAll('.chat-pane .msg .text')].at(-1)?.textContent === text ? Date.now() : false),
		body,
		waitOptions
	);
	return handle.jsonValue();
}

/** The wall-clock time at which the row of channel `name` first shows the count, checked every frame. */
async function countAt(page, name, count) {
	const handle = await page.waitForFunction(
		([channel, shown]) =>
			[...document.querySelectorAll('.channel-list button.row')].some(
				(row) => row.querySelector('.name')?.textContent?.trim() === channel && row.querySelector('.badge')?.textContent === shown
			)
				? Date.now()
				: false,
		[name, String(count)],
		waitOptions
	);
	return handle.jsonValue();
}

/** Runs the burst into `channelId`; resolves to the wall-clock time it posted its last message. */
async function burstInto(channelId) {
	server.startBurst({ user_id: 'u-bob', channel_id: channelId, rate: RATE, seconds: SECONDS });
	for (;;) {
		if (!server.burst().running) return Date.now();
		await new Promise((resolve) => setTimeout(resolve, 5));
	}
}

async function postRightAfter(page, body) {
	const composer = page.locator('.chat-pane textarea');
	await composer.fill(body);
	const sent = Date.now();
	await composer.press('Enter');
	return (await lastRowAt(page, body)) - sent;
}

async function scenario(channelId) {
	server.reset();
	for (let i = 0; i < STORED; i++) server.postMessage({ user_id: 'u-bob', channel_id: 'c-general', body: `stored ${i}` });
	const { context, page } = await openGeneral();
	try {
		const referenceAt = Date.now();
		server.postMessage({ user_id: 'u-bob', channel_id: 'c-general', body: 'reference' });
		const reference = (await lastRowAt(page, 'reference')) - referenceAt;
		const ended = await burstInto(channelId);
		const shown =
			channelId === 'c-general'
				? (await lastRowAt(page, `burst ${TOTAL - 1}`)) - ended
				: (await countAt(page, 'random', TOTAL)) - ended;
		const after = await postRightAfter(page, `after the burst into ${channelId}`);
		let opened = null;
		if (channelId !== 'c-general') {
			const clicked = Date.now();
			await page.locator('.channel-list button.row', { has: page.locator('.name', { hasText: 'random' }) }).click();
			opened = (await lastRowAt(page, `burst ${TOTAL - 1}`)) - clicked;
		}
		return { reference, shown, after, opened };
	} finally {
		await context.close();
	}
}

const ms = (value) => `${String(Math.round(value)).padStart(6)} ms`;
try {
	for (const [label, channelId, what] of [
		['into another channel', 'c-random', 'count'],
		['into the open channel', 'c-general', 'last row']
	]) {
		const { reference, shown, after, opened } = await scenario(channelId);
		console.log(`browser, ${TOTAL} at ${RATE}/s ${label}: one idle message ${ms(reference)} (reference)`);
		console.log(`  ${what} shown after the last frame      ${ms(shown)}  (goal ≤ 1000 ms)`);
		console.log(`  a message posted right after, shown     ${ms(after)}  (goal ≤ 200 ms)`);
		if (opened !== null) console.log(`  the channel opened, its last row shown  ${ms(opened)}`);
	}
} finally {
	await browser.close();
	await server.close();
}
