// The page's first paint in Chromium on the built front end (run `npm run build` first), signed
// in with a stored session: the first contentful paint (the boot tile) and the painted channel
// list, against the first contentful paint of a page of one letter at the same origin in the
// same run.
import { signInFromPage } from '../e2e/messengerSteps.mjs';
import { launchBrowser, openPage, startServer } from '../e2e/support.mjs';

const ROUNDS = 5;
const EMPTY = '/__bench/empty.html';

const firstContentfulPaint = (page) =>
	page.waitForFunction(() => performance.getEntriesByType('paint').find((entry) => entry.name === 'first-contentful-paint')?.startTime, null, {
		polling: 100
	}).then((handle) => handle.jsonValue());

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const browser = await launchBrowser();
const server = await startServer();
try {
	const empty = [];
	const tile = [];
	const list = [];
	for (let round = 0; round < ROUNDS; round++) {
		server.reset();
		const { context, page } = await openPage(browser);
		await page.route(`**${EMPTY}`, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><p>Q</p>' }));
		await page.goto(`${server.url}${EMPTY}`);
		empty.push(await firstContentfulPaint(page));
		await signInFromPage(page);
		await page.goto(server.url);
		tile.push(await firstContentfulPaint(page));
		await page.locator('.channel-list button.row').first().waitFor();
		list.push(await page.evaluate(() => performance.now()));
		await context.close();
	}
	const ms = (value) => `${value.toFixed(0).padStart(5)} ms`;
	const times = (value) => `${(value / median(empty)).toFixed(2)}×`;
	console.log(`browser, an empty page's first paint       ${ms(median(empty))} (reference)`);
	console.log(`  the boot tile's first paint               ${ms(median(tile))}  ${times(median(tile))} (goal ≤ 1.3×)`);
	console.log(`  the channel list painted                  ${ms(median(list))}  ${times(median(list))}`);
} finally {
	await browser.close();
	await server.close();
}
