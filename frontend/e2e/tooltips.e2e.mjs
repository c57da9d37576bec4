// The desktop window's tooltips, drawn by the page (behind the fake shell bridge): they stay
// inside the window at its edges, and go with their element.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { message, openShellChat } from './chatSteps.mjs';
import { hostEmit } from './fakeHost.mjs';
import { useSuite } from './support.mjs';

const suite = useSuite();

/** The tooltip shown, its text and its box, once it shows `text`. */
async function tooltip(page, text) {
	const tip = page.locator('.page-tooltip');
	await tip.filter({ hasText: text }).waitFor();
	return { tip, text: await tip.textContent(), box: await tip.boundingBox() };
}

function assertInside(box, viewport, what) {
	assert.ok(box.x >= 0 && box.y >= 0, `${what} starts inside the window: ${JSON.stringify(box)}`);
	assert.ok(box.x + box.width <= viewport.width && box.y + box.height <= viewport.height,
		`${what} ends inside the window ${JSON.stringify(viewport)}: ${JSON.stringify(box)}`);
}

describe('tooltips in the desktop window', () => {
	it('stay inside the window at its right and bottom edges, and go when their element goes', async () => {
		const { context, page, publish } = await openShellChat(suite, { commands: { ws_typing: () => null } });
		const viewport = page.viewportSize();
		await publish([message(1, { id: 'm-g2', body: 'Who takes the release?' })]);

		const voice = page.getByTitle('Удерживайте, чтобы записать голосовое');
		await voice.hover();
		const bottom = await tooltip(page, 'Удерживайте, чтобы записать голосовое');
		assert.equal(bottom.text, 'Удерживайте, чтобы записать голосовое');
		assertInside(bottom.box, viewport, 'the voice button’s tooltip');
		// There is no room below the composer: it shows above the button.
		assert.ok(bottom.box.y + bottom.box.height <= (await voice.boundingBox()).y, JSON.stringify(bottom.box));

		await page.locator('.msg[data-mid="m-g2"]').hover();
		await page.locator('.msg[data-mid="m-g2"]').getByTitle('Ответить в треде', { exact: true }).click();
		const close = page.getByRole('complementary', { name: 'Тред' }).getByTitle('Закрыть тред');
		await close.hover();
		const right = await tooltip(page, 'Закрыть тред');
		assert.equal(right.text, 'Закрыть тред');
		assertInside(right.box, viewport, 'the thread’s close tooltip');

		// Another chat closes the thread under the pointer, and its tooltip with it.
		await hostEmit(page, 'engine://deep_link', { channel_id: 'c-random', message_id: '' });
		await close.waitFor({ state: 'detached' });
		await right.tip.waitFor({ state: 'detached' });
		await context.close();
	});
});
