// The boot tile is in the window's first paint: the page's static shell holds it, so it paints
// before any of the app's modules or stylesheets has loaded, styled, and it goes once the app
// shows anything.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, openPage, useSuite } from './support.mjs';

const suite = useSuite();

const shellTile = (page) => page.locator('.boot-shell');

describe('the boot tile', () => {
	it('paints with the first paint while the modules and stylesheets are held back, and leaves for the app', async () => {
		const { context, page } = await openPage(suite.browser);
		let release = () => {};
		const held = new Promise((resolve) => (release = resolve));
		const hold = async (route) => {
			await held;
			await route.continue();
		};
		await page.route('**/_app/immutable/entry/*.js', hold);
		await page.route('**/*.css', hold);
		await page.goto(suite.server.url, { waitUntil: 'commit' });
		await shellTile(page).waitFor({ state: 'visible' });
		assert.equal((await shellTile(page).textContent()).trim(), 'Q');
		await eventually(
			() => page.evaluate(() => performance.getEntriesByType('paint').some((entry) => entry.name === 'first-contentful-paint')),
			{ what: 'the first contentful paint' }
		);
		assert.equal(await page.locator('.app-root > :not(script)').count(), 0);
		assert.deepEqual(
			await page.locator('.boot-shell > div').evaluate((tile) => {
				const style = getComputedStyle(tile);
				return { background: style.backgroundColor, width: style.width, position: getComputedStyle(tile.parentElement).position };
			}),
			{ background: 'rgb(53, 122, 232)', width: '56px', position: 'fixed' }
		);
		release();
		await shellTile(page).waitFor({ state: 'hidden' });
		assert.ok((await page.locator('.app-root > :not(script)').count()) > 0);
		await context.close();
	});
});
