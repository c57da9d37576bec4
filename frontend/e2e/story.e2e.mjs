// The whole story a user meets in a plain browser, on one page and one fake server from first
// start to sign-out: the page runs the WebAssembly engine itself against the server, and another
// user's messages come through the server's control API. Each step goes on from the one before.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { after, before, describe, it } from 'node:test';
import { gradientPng } from '../../testing/fake-server/src/media/png.js';
import { toneWav } from '../../testing/fake-server/src/media/wav.js';
import { channelRow, chatPane, signInThroughForm } from './messengerSteps.mjs';
import { cspViolations, eventually, launchBrowser, openPage, requestsTo, startServer, storedSession } from './support.mjs';

// One server for the whole story: unlike the other suites', it is not reset between steps.
const suite = { browser: null, server: null };
const story = { context: null, page: null, consoleLines: [], voice: null, voiceMessage: null };

before(async () => {
	suite.browser = await launchBrowser();
	suite.server = await startServer();
	Object.assign(story, await openPage(suite.browser));
	await story.page.setViewportSize({ width: 1200, height: 800 });
	story.page.setDefaultTimeout(10_000);
});
after(async () => {
	await suite.browser?.close();
	await suite.server?.close();
});

const row = (page, id) => page.locator(`.msg[data-mid="${id}"]`);
const composerText = (page) => chatPane(page).getByPlaceholder('Сообщение…');
const messagesIn = (channelId) => [...suite.server.state.messages.values()].filter((m) => m.channel_id === channelId);

/** Bob's voice note, uploaded as his client would and attached to nothing yet. */
async function bobsVoiceNote() {
	const clip = toneWav(2400, 220);
	const login = await fetch(`${suite.server.url}/auth/login`, {
		method: 'POST',
		headers: { 'content-type': 'application/json' },
		body: JSON.stringify({ email: 'bob@example.test', password: 'bob-password', device: { platform: 'web' } })
	});
	const headers = { authorization: `Bearer ${(await login.json()).token}`, 'content-type': 'application/json' };
	const announced = await fetch(`${suite.server.url}/uploads`, {
		method: 'POST',
		headers,
		body: JSON.stringify({
			filename: 'voice.wav',
			size: clip.bytes.length,
			mime: 'audio/wav',
			sha256: createHash('sha256').update(clip.bytes).digest('hex'),
			kind: 'voice',
			channel_id: 'c-random'
		})
	});
	const { upload_id } = await announced.json();
	const chunk = await fetch(`${suite.server.url}/uploads/${upload_id}/chunks/1`, {
		method: 'PUT',
		headers: { authorization: headers.authorization, 'content-type': 'application/octet-stream' },
		body: clip.bytes
	});
	assert.equal(chunk.status, 204);
	const completed = await (await fetch(`${suite.server.url}/uploads/${upload_id}/complete`, { method: 'POST', headers })).json();
	// The media pipeline measures a voice note; here its maker already knows the figures.
	suite.server.updateAttachment(completed.attachment_id, { duration_ms: clip.durationMs, waveform: clip.waveform });
	return { id: completed.attachment_id, durationMs: clip.durationMs };
}

describe('the story of a browser user', () => {
	it('starts with no stored session on the sign-in screen and signs in', async () => {
		const { page } = story;
		await page.goto(suite.server.url);
		await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
		assert.equal(await storedSession(page), null);
		await signInThroughForm(page);
		await page.getByTitle('@alice — профиль').waitFor();
		const session = await storedSession(page);
		assert.equal(session.user.id, 'u-alice');
		// A browser holds the refresh token only as a cookie.
		assert.equal(session.refresh_token, null);
		assert.equal(JSON.parse(requestsTo(suite.server, '/auth/login')[0].body).device.platform, 'web');
	});

	it('shows the workspace and its channels, the engine in the page following them', async () => {
		const { page } = story;
		// The workspaces come after the sign-in's first paint.
		await eventually(async () => /\bactive\b/.test(await page.getByTitle('Acme').getAttribute('class')), { what: 'Acme open' });
		assert.equal(await page.locator('.channel-list h2').textContent(), 'Acme');
		await eventually(
			async () => (await page.locator('.channel-list .name').allTextContents()).join() === 'general,random,private,news',
			{ what: 'the channel list' }
		);
		const databases = () => page.evaluate(async () => (await indexedDB.databases()).map((db) => db.name));
		await eventually(async () => (await databases()).includes('quelt:u-alice'), { what: "the engine's database" });
	});

	it('opens a channel with its history', async () => {
		const { page } = story;
		await channelRow(page, 'random').click();
		await page.locator('.chat-pane[data-chat-id="c-random"]').waitFor();
		await channelRow(page, 'general').click();
		await page.locator('.chat-pane[data-chat-id="c-general"]').waitFor();
		assert.match(await channelRow(page, 'general').getAttribute('class'), /\bactive\b/);
		for (const [id, text] of [['m-g1', 'Hello, team!'], ['m-g2', 'Hi Alice'], ['m-g3', 'Stand-up at ten']])
			await row(page, id).getByText(text).waitFor();
	});

	it('sends a text', async () => {
		const { page } = story;
		await composerText(page).fill('Morning, everyone');
		await composerText(page).press('Enter');
		const sent = await eventually(() => messagesIn('c-general').find((m) => m.body === 'Morning, everyone'), {
			what: 'the text on the server'
		});
		await row(page, sent.id).getByText('Morning, everyone').waitFor();
		assert.equal(await composerText(page).inputValue(), '');
	});

	it('sends a picture', async () => {
		const { page } = story;
		const png = gradientPng(320, 200, '#3b5bdb', '#f783ac').toString('base64');
		await composerText(page).click();
		await page.evaluate(async (base64) => {
			const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
			const data = new DataTransfer();
			data.items.add(new File([bytes], 'sunrise.png', { type: 'image/png' }));
			const paste = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
			document.querySelector('.chat-pane textarea').dispatchEvent(paste);
		}, png);
		const dialog = page.getByRole('dialog', { name: 'Отправить изображение' });
		await dialog.getByRole('button', { name: 'Отправить' }).click();
		const sent = await eventually(() => messagesIn('c-general').find((m) => m.attachment_ids.length === 1), {
			what: 'the picture on the server'
		});
		const photo = suite.server.state.attachments.get(sent.attachment_ids[0]);
		assert.equal(photo.kind, 'photo');
		const shown = await eventually(
			() => row(page, sent.id).locator('.tile img').evaluate((img) => img.complete && img.naturalWidth > 0),
			{ what: 'the picture in the feed' }
		);
		assert.ok(shown);
	});

	it("shows another user's message in the open channel and counts one in another channel", async () => {
		const { page } = story;
		const text = suite.server.postMessage({ user_id: 'u-bob', channel_id: 'c-general', body: 'Coffee at eleven?' });
		await row(page, text.id).getByText('Coffee at eleven?').waitFor();
		// The open channel of a visible page is read as it comes.
		const markers = () => requestsTo(suite.server, '/workspaces/w-acme/channels/c-general/read');
		await eventually(() => markers().some((r) => JSON.parse(r.body).last_read_seq === text.seq), { what: 'the open channel read' });
		await channelRow(page, 'general').locator('.badge').waitFor({ state: 'detached' });

		story.voice = await bobsVoiceNote();
		story.voiceMessage = suite.server.postMessage({
			user_id: 'u-bob',
			channel_id: 'c-random',
			body: '',
			attachment_ids: [story.voice.id]
		});
		await channelRow(page, 'random').getByLabel('1 непрочитанных').waitFor();
	});

	it('opens that channel, reads it, and plays its voice note', async () => {
		const { page } = story;
		await channelRow(page, 'random').click();
		await page.locator('.chat-pane[data-chat-id="c-random"]').waitFor();
		const note = row(page, story.voiceMessage.id);
		await note.getByRole('button', { name: 'Играть' }).click();
		await note.getByRole('button', { name: 'Пауза' }).waitFor();
		const playing = await eventually(
			() => note.locator('audio').evaluate((audio) => (audio.currentTime > 0.2 ? { duration: audio.duration } : null)),
			{ what: 'the voice note playing' }
		);
		assert.ok(Math.abs(playing.duration - story.voice.durationMs / 1000) < 0.05, `duration ${playing.duration}`);
		await note.getByRole('button', { name: 'Пауза' }).click();
		await channelRow(page, 'random').locator('.badge').waitFor({ state: 'detached' });
		const marker = requestsTo(suite.server, '/workspaces/w-acme/channels/c-random/read');
		assert.equal(JSON.parse(marker.at(-1).body).last_read_seq, story.voiceMessage.seq);
	});

	it('signs out and leaves no session behind', async () => {
		const { page } = story;
		await page.getByTitle('@alice — профиль').click();
		await page.getByRole('button', { name: 'Выйти' }).click();
		await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
		assert.equal(await storedSession(page), null);
		// The sign-out request is not awaited by the page, so the server may see it a moment later.
		const live = () => suite.server.sessions('u-alice').filter((session) => !session.revoked);
		await eventually(() => live().length === 0, { what: 'the session revoked' });
		assert.equal(requestsTo(suite.server, '/auth/logout').length, 1);
		await page.reload();
		await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
	});

	it('broke no content-security rule and threw nothing on the way', async () => {
		assert.deepEqual(await cspViolations(story.page), []);
		assert.deepEqual(story.consoleLines.filter((line) => line.startsWith('pageerror')), []);
	});
});
