// The composer in Chromium over the fake server: files pasted and dropped, the markup
// shortcuts and the format bar, and a voice note recorded from Chromium's fake microphone,
// each ending as attachments on the server and a send.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { buildHarness } from './harness.mjs';
import { cspViolations, eventually, openPage, useSuite } from './support.mjs';

const suite = useSuite({ browserArgs: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'] });
let harness;

before(async () => {
	harness = await buildHarness();
});
after(() => harness?.remove());

const CHANNEL = 'c-general';
const LOGIN = { email: 'alice@example.test', password: 'alice-password', device: { platform: 'web' } };

async function openComposer({ initScripts = [] } = {}) {
	const { context, page, consoleLines } = await openPage(suite.browser, { initScripts });
	await context.addInitScript((channelId) => {
		window.__channelId = channelId;
	}, CHANNEL);
	await page.goto(`${suite.server.url}/version.json`);
	await page.evaluate(async (login) => {
		const headers = { 'content-type': 'application/json' };
		const auth = await (await fetch('/auth/login', { method: 'POST', headers, body: JSON.stringify(login) })).json();
		localStorage.setItem('quelt.auth', JSON.stringify({ token: auth.token, user: auth.user, refresh_token: null }));
	}, LOGIN);
	await harness.serve(context, suite.server.url);
	await page.goto(harness.url(suite.server.url, 'composer.html'));
	await page.waitForSelector('body[data-ready="true"]');
	return { context, page, consoleLines, text: page.getByPlaceholder('Сообщение…') };
}

const sent = (page) => page.evaluate(() => window.__sent);
const attachment = (id) => suite.server.state.attachments.get(id);
const described = (id) => {
	const { kind, filename, mime, channel_id } = attachment(id);
	return { kind, filename, mime, channel_id };
};

/** Defines in the page a helper that makes files: `window.__files(wanted)` with {name, type, text} or {name, png: [w, h]}. */
function fileMaker() {
	window.__files = async (wanted) =>
		Promise.all(
			wanted.map(async (file) => {
				if (!file.png) return new File([file.text], file.name, { type: file.type });
				const canvas = document.createElement('canvas');
				[canvas.width, canvas.height] = file.png;
				const context = canvas.getContext('2d');
				context.fillStyle = '#3a7';
				context.fillRect(0, 0, canvas.width, canvas.height);
				const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
				return new File([blob], file.name, { type: 'image/png' });
			})
		);
}

describe('composer in a browser', () => {
	it('takes a pasted picture through the preview and a pasted document at once, then sends both', async () => {
		const { context, page, text, consoleLines } = await openComposer();
		await page.evaluate(fileMaker);
		await text.click();
		const taken = await page.evaluate(async () => {
			const data = new DataTransfer();
			for (const file of await window.__files([{ name: 'shot.png', png: [64, 48] }, { name: 'notes.txt', type: 'text/plain', text: 'some notes' }]))
				data.items.add(file);
			data.setData('text/plain', 'not to be inserted');
			const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
			document.querySelector('textarea').dispatchEvent(event);
			return event.defaultPrevented;
		});
		assert.equal(taken, true);
		assert.equal(await text.inputValue(), '');
		const dialog = page.getByRole('dialog', { name: 'Отправить изображение' });
		await dialog.waitFor();
		await dialog.getByPlaceholder('Добавьте подпись…').fill('a picture');
		await dialog.getByRole('button', { name: 'Отправить' }).click();

		const [message] = await eventually(async () => {
			const list = await sent(page);
			return list.length > 0 && list;
		}, { what: 'the send' });
		assert.equal(message.body, 'a picture');
		assert.deepEqual(
			message.attachmentIds.map(described).sort((a, b) => a.filename.localeCompare(b.filename)),
			[
				{ kind: 'file', filename: 'notes.txt', mime: 'text/plain', channel_id: CHANNEL },
				{ kind: 'photo', filename: 'shot.jpg', mime: 'image/jpeg', channel_id: CHANNEL }
			]
		);
		assert.equal(await text.inputValue(), '');
		assert.deepEqual(await cspViolations(page), []);
		assert.deepEqual(consoleLines.filter((line) => line.startsWith('pageerror')), []);
		await context.close();
	});

	it('marks a drag of files, attaches what is dropped and sends it with the text', async () => {
		const { context, page, text } = await openComposer();
		await page.evaluate(fileMaker);
		await page.evaluate(async () => {
			window.__dropped = new DataTransfer();
			for (const file of await window.__files([{ name: 'plan.pdf', type: 'application/pdf', text: '%PDF-1.4 plan' }]))
				window.__dropped.items.add(file);
		});
		const fire = (type) =>
			page.evaluate((type) => {
				const event = new DragEvent(type, { dataTransfer: window.__dropped, bubbles: true, cancelable: true });
				document.querySelector('textarea').dispatchEvent(event);
			}, type);
		await fire('dragover');
		await page.getByText('Отпустите, чтобы прикрепить').waitFor();
		assert.equal(await page.locator('.composer.drag-over').count(), 1);
		await fire('drop');
		await page.getByText('Отпустите, чтобы прикрепить').waitFor({ state: 'detached' });
		const chips = page.getByRole('list', { name: 'Прикреплённые файлы' });
		await chips.getByText('13 Б').waitFor();
		assert.equal(await chips.getByTitle('plan.pdf').count(), 1);

		await text.fill('the plan');
		await text.press('Enter');
		const [message] = await sent(page);
		assert.equal(message.body, 'the plan');
		assert.deepEqual(message.attachmentIds.map(described), [
			{ kind: 'file', filename: 'plan.pdf', mime: 'application/pdf', channel_id: CHANNEL }
		]);
		assert.equal(await chips.count(), 0);
		await context.close();
	});

	it('wraps the selection by shortcut and from the format bar, which stands above it', async () => {
		const { context, page, text } = await openComposer();
		// Room above the composer, as at the foot of a chat.
		await page.evaluate(() => (document.body.style.paddingTop = '300px'));
		await text.click();
		await page.keyboard.type('say word');
		for (let i = 0; i < 4; i++) await page.keyboard.press('Shift+ArrowLeft');
		const bar = page.getByRole('toolbar');
		await bar.waitFor();
		const barBox = await eventually(async () => {
			const box = await bar.boundingBox();
			return box.x > -1000 && box;
		}, { what: 'the bar to be placed' });
		const textBox = await text.boundingBox();
		// Over the first line (its text starts below the text area's padding), centred over "word".
		assert.ok(barBox.y + barBox.height <= textBox.y + 8, `the bar's bottom ${barBox.y + barBox.height} is over the line at ${textBox.y}`);
		const centre = barBox.x + barBox.width / 2 - textBox.x;
		assert.ok(centre > 25 && centre < 90, `centred at ${centre} px into the text`);

		await page.keyboard.press('Control+b');
		const state = () => text.evaluate((area) => [area.value, area.selectionStart, area.selectionEnd]);
		assert.deepEqual(await state(), ['say **word**', 4, 12]);
		await bar.getByRole('button', { name: 'Курсив · Ctrl+I' }).click();
		assert.deepEqual(await state(), ['say _**word**_', 4, 14]);
		assert.equal(await text.evaluate((area) => document.activeElement === area), true);
		await page.keyboard.press('Control+Shift+X');
		assert.deepEqual(await state(), ['say ~_**word**_~', 4, 16]);
		await page.keyboard.press('Escape');
		assert.deepEqual(await state(), ['say ~_**word**_~', 16, 16]);
		await bar.waitFor({ state: 'detached' });
		await page.keyboard.press('Control+b');
		assert.deepEqual(await state(), ['say ~_**word**_~****', 18, 18]);
		await context.close();
	});

	it('records a voice note while the button is held and sends it once uploaded', async () => {
		const { context, page, consoleLines } = await openComposer();
		const mic = page.getByRole('button', { name: 'Записать голосовое сообщение' });
		const box = await mic.boundingBox();
		await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
		await page.mouse.down();
		await page.getByText('Отпустите — отправить, влево — отмена').waitFor();
		await page.getByText('0:01').waitFor();
		await page.mouse.up();

		const [message] = await eventually(async () => {
			const list = await sent(page);
			return list.length > 0 && list;
		}, { what: 'the voice note to be sent' });
		assert.equal(message.body, '');
		assert.equal(message.attachmentIds.length, 1);
		const note = attachment(message.attachmentIds[0]);
		assert.deepEqual([note.kind, note.filename, note.channel_id], ['voice', 'voice.webm', CHANNEL]);
		assert.match(note.mime, /^audio\/webm/);
		assert.ok(note.size > 1000, `a second of sound, ${note.size} bytes`);
		assert.deepEqual(consoleLines.filter((line) => line.includes('микрофон недоступен') || line.startsWith('pageerror')), []);
		await context.close();
	});

	it('says "микрофон недоступен" where the short-tap hint shows when there is no microphone', async () => {
		const noMicrophone = () => {
			navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('Requested device not found', 'NotFoundError'));
		};
		const { context, page, consoleLines } = await openComposer({ initScripts: [noMicrophone] });
		const mic = page.getByRole('button', { name: 'Записать голосовое сообщение' });
		const box = await mic.boundingBox();
		await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
		await page.mouse.down();
		const hint = page.getByRole('status');
		await hint.waitFor();
		assert.equal(await hint.textContent(), 'микрофон недоступен');
		// Still held: nothing records, so neither the recording row nor the lock shows, only the notice.
		const composer = page.locator('.composer');
		assert.equal(await composer.locator('.recording, .lock').count(), 0);
		assert.equal(await composer.getByRole('textbox').count(), 1);
		assert.equal(await composer.getByRole('button', { name: 'Идёт запись' }).count(), 0);
		await page.mouse.up();
		assert.equal(await hint.textContent(), 'микрофон недоступен');
		assert.ok(consoleLines.some((line) => line.includes('микрофон недоступен')), consoleLines.join('\n'));
		assert.deepEqual(await sent(page), []);
		await context.close();
	});
});
