// The attachment views in Chromium over the fake server's demo data (PNG photos with
// thumbnails, WAV voice notes; the demo data has no video clip, so no video is played here), in
// a browser and behind the fake shell bridge.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { attachmentJson } from '../../testing/fake-server/src/views.js';
import { buildHarness } from './harness.mjs';
import { installFakeHost } from './fakeHost.mjs';
import { cspViolations, eventually, openPage, requestsTo, useSuite, visualText } from './support.mjs';

const suite = useSuite();
let harness;

before(async () => {
	harness = await buildHarness();
});
after(() => harness?.remove());

beforeEach(() => suite.server.reset('demo'));

/** The first `count` attachments of `kind` that alice may see, as the engine hands them on. */
function demoAttachments(kind, count) {
	const { state } = suite.server;
	const seen = [...state.attachments.values()].filter((a) => a.kind === kind && state.userCanSeeAttachment('u-alice', a));
	assert.ok(seen.length >= count, `the demo data has ${count} ${kind} attachments for alice`);
	return seen.slice(0, count).map(attachmentJson);
}

const LOGIN = { email: 'alice@example.test', password: 'alice-password', device: { platform: 'web' } };

/** Signs in as the run mode does: a browser from the page (so it holds the refresh cookie), a shell natively. */
async function storeSession(page, shell) {
	await page.goto(`${suite.server.url}/version.json`);
	await page.evaluate(async ({ login, native }) => {
		const headers = { 'content-type': 'application/json', ...(native ? { 'x-quelt-client': 'native' } : {}) };
		// In the shell mode the bridge would send this call; the page's fetch stands in for it.
		const auth = await (await fetch('/auth/login', { method: 'POST', headers, body: JSON.stringify(login) })).json();
		const session = { token: auth.token, user: auth.user, refresh_token: auth.refresh_token ?? null };
		localStorage.setItem('quelt.auth', JSON.stringify(session));
	}, { login: LOGIN, native: shell });
}

/** A page showing `attachments`; in the shell mode behind the fake host bridge. */
async function showAttachments(attachments, { shell = false } = {}) {
	const { context, page, consoleLines } = await openPage(suite.browser);
	await context.addInitScript((list) => {
		window.__attachments = list;
	}, attachments);
	const calls = shell ? await installFakeHost(context, suite.server.url) : [];
	await storeSession(page, shell);
	await harness.serve(context, suite.server.url);
	await page.goto(harness.url(suite.server.url));
	await page.waitForSelector('body[data-ready="true"]');
	return { context, page, consoleLines, calls };
}

const loadedImage = (page, selector) =>
	page.evaluate((s) => {
		const img = document.querySelector(s);
		return img && img.complete && img.naturalWidth > 0 ? { src: img.getAttribute('src'), width: img.naturalWidth } : null;
	}, selector);

const fileGets = (id) => suite.server.requests().filter((r) => r.method === 'GET' && r.path.startsWith(`/files/${id}?`));

for (const shell of [false, true]) {
	describe(shell ? 'attachments in the shell' : 'attachments in a browser', () => {
		it('shows a photo as its thumbnail and full-size in the viewer', async () => {
			const [photo] = demoAttachments('photo', 1);
			const { context, page, consoleLines } = await showAttachments([photo], { shell });
			const thumb = await eventually(() => loadedImage(page, '.tile img'), { what: 'the thumbnail' });
			assert.equal(thumb.width, 160);
			assert.match(thumb.src, shell ? /^blob:/ : new RegExp(`^/files/${photo.id}\\?variant=thumb`));
			await page.getByRole('button', { name: photo.filename }).click();
			const dialog = page.getByRole('dialog', { name: photo.filename });
			await dialog.waitFor();
			const full = await eventually(() => loadedImage(page, '[role="dialog"] img'), { what: 'the full picture' });
			assert.equal(full.width, 640);
			await page.keyboard.press('Escape');
			await dialog.waitFor({ state: 'detached' });
			assert.deepEqual(await cspViolations(page), []);
			assert.deepEqual(consoleLines.filter((line) => line.startsWith('pageerror')), []);
			await context.close();
		});

		it('plays a voice note: the metadata loads and a click on the bars seeks', async () => {
			const [voice] = demoAttachments('voice', 1);
			const { context, page } = await showAttachments([voice], { shell });
			await page.getByRole('button', { name: 'Играть' }).click();
			await page.getByRole('button', { name: 'Пауза' }).waitFor();
			const duration = await eventually(
				() => page.evaluate(() => {
					const audio = document.querySelector('audio');
					return audio.readyState >= 1 && Number.isFinite(audio.duration) ? audio.duration : null;
				}),
				{ what: 'the metadata' }
			);
			assert.ok(Math.abs(duration - voice.duration_ms / 1000) < 0.05, `duration ${duration}`);
			const source = await page.evaluate(() => document.querySelector('audio').getAttribute('src'));
			assert.match(source, shell ? /^blob:/ : new RegExp(`^/files/${voice.id}\\?`));
			await page.getByRole('button', { name: 'Пауза' }).click();
			await page.getByRole('button', { name: 'Играть' }).waitFor();

			const bars = page.getByRole('slider', { name: 'Перемотка' });
			const box = await bars.boundingBox();
			await bars.click({ position: { x: box.width * 0.75, y: box.height / 2 } });
			const at = await page.evaluate(() => document.querySelector('audio').currentTime);
			assert.ok(Math.abs(at - duration * 0.75) < 0.1, `seeked to ${at} of ${duration}`);
			await eventually(async () => Number(await bars.getAttribute('aria-valuenow')) >= 74, { what: 'the progress' });
			assert.deepEqual(await cspViolations(page), []);
			await context.close();
		});

		it('files an infected and a failed photo as cards, the infected one without a word', async () => {
			const [infected, failed] = demoAttachments('photo', 2);
			const { context, page } = await showAttachments([
				{ ...infected, status: 'infected' },
				{ ...failed, status: 'failed' }
			], { shell });
			const cards = await page.locator('.card').evaluateAll((list) =>
				list.map((card) => ({ disabled: card.disabled, meta: card.querySelector('.meta').textContent, mark: !!card.querySelector('.download') }))
			);
			assert.deepEqual(cards.map((card) => [card.disabled, card.mark]), [[true, false], [true, false]]);
			assert.match(cards[0].meta, /^[\d.]+ (Б|КБ|МБ)$/);
			assert.match(cards[1].meta, /^[\d.]+ (Б|КБ|МБ) · не удалось обработать$/);
			assert.equal(await page.locator('.grid').count(), 0);
			await context.close();
		});

		it('shows a file card with the extension its name really ends in', async () => {
			const [photo] = demoAttachments('photo', 1);
			const { context, page } = await showAttachments([{ ...photo, kind: 'file', filename: 'invoice\u202efdp.exe' }], { shell });
			const name = await eventually(() => visualText(page, '.card .name'), { what: 'the file card' });
			assert.equal(name, 'invoicepdf.exe');
			await context.close();
		});

		if (!shell) {
			// In the shell a file that fails to come leaves no element to fail: the tile shows a
			// broken picture (unit-tested), and only a released object URL makes an element fail.
			it('reloads a picture whose first load failed, once', async () => {
				const [photo] = demoAttachments('photo', 1);
				suite.server.forceNext({ method: 'GET', path: `/files/${photo.id}`, status: 500, times: 1 });
				const { context, page } = await showAttachments([photo]);
				await eventually(() => loadedImage(page, '.tile img'), { what: 'the thumbnail after its retry' });
				assert.equal(fileGets(photo.id).length, 2);
				assert.equal(requestsTo(suite.server, `/attachments/${photo.id}/link?variant=thumb`).length, 1);
				await context.close();
			});
		}
	});
}
