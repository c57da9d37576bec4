// What the messenger looks like in Chromium, measured where a unit test cannot: computed styles,
// element boxes, scroll positions and pixels of the channel view, its headers, rows and panels.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { applySeed } from '../../testing/fake-server/src/seed.js';
import { gradientPng } from '../../testing/fake-server/src/media/png.js';
import { attachmentJson } from '../../testing/fake-server/src/views.js';
import { message, metrics, openShellChat as openChatInShell, range, row } from './chatSteps.mjs';
import { eventually, openPage, useSuite } from './support.mjs';
import { signInFromPage } from './messengerSteps.mjs';

const suite = useSuite();
const openShellChat = (options) => openChatInShell(suite, options);

/** The pixels of a PNG, decoded by the browser on a blank page of the same context. */
async function pixelsOf(context, png) {
	const blank = await context.newPage();
	const image = await blank.evaluate(async (base64) => {
		const img = new Image();
		img.src = `data:image/png;base64,${base64}`;
		await img.decode();
		const canvas = document.createElement('canvas');
		canvas.width = img.width;
		canvas.height = img.height;
		const g = canvas.getContext('2d');
		g.drawImage(img, 0, 0);
		return { width: img.width, height: img.height, data: [...g.getImageData(0, 0, img.width, img.height).data] };
	}, png.toString('base64'));
	await blank.close();
	return image;
}

/** The colours of an image as [r, g, b], most frequent first. */
function coloursOf(image) {
	const counts = new Map();
	for (let i = 0; i < image.data.length; i += 4) {
		const key = image.data.slice(i, i + 3).join(',');
		counts.set(key, (counts.get(key) ?? 0) + 1);
	}
	return [...counts.entries()].sort((a, b) => b[1] - a[1]).map(([key, count]) => ({ rgb: key.split(',').map(Number), count }));
}

/** WCAG relative luminance and contrast ratio of two sRGB colours. */
function luminance([r, g, b]) {
	const linear = (c) => ((c /= 255) <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
	return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}
const contrast = (a, b) => {
	const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
	return (hi + 0.05) / (lo + 0.05);
};

const style = (locator, ...properties) =>
	locator.evaluate((el, names) => {
		const computed = getComputedStyle(el);
		return Object.fromEntries(names.map((name) => [name, computed.getPropertyValue(name)]));
	}, properties);

describe('the channel view', () => {
	it('shows a direct conversation’s presence line in its header, and nothing at the window’s corner', async () => {
		const { context, page, publish } = await openShellChat({ place: { view: 'dms', dm: 'd-alice-bob' }, openChat: 'd-alice-bob' });
		await publish([], { online_users: ['u-bob'] });
		const header = page.locator('.chat-pane header');
		const line = header.getByText('в сети', { exact: true });
		await line.waitFor();
		const [headerBox, lineBox] = [await header.boundingBox(), await line.boundingBox()];
		assert.ok(lineBox.height >= 12 && lineBox.width >= 30, `the line is laid out as text: ${JSON.stringify(lineBox)}`);
		assert.ok(lineBox.y >= headerBox.y && lineBox.y + lineBox.height <= headerBox.y + headerBox.height, 'inside the header');
		assert.equal((await style(line, 'position')).position, 'static');
		const overflow = await page.evaluate(() => [document.documentElement.scrollWidth > innerWidth, document.documentElement.scrollHeight > innerHeight]);
		assert.deepEqual(overflow, [false, false]);
		await context.close();
	});

	it('styles mentions, one’s own apart from others’, in both themes', async () => {
		const { context, page, publish } = await openShellChat();
		await publish([message(1, { body: 'Ping @bob and @alice, not bob' })]);
		const other = row(page, 'm-1').locator('span.mention:not(.mention-self)');
		const own = row(page, 'm-1').locator('span.mention.mention-self');
		await own.waitFor();
		for (const theme of ['dark', 'light']) {
			await page.evaluate((light) => (light ? document.documentElement.setAttribute('data-theme', 'light') : document.documentElement.removeAttribute('data-theme')), theme === 'light');
			const text = await style(row(page, 'm-1').locator('.body'), 'color');
			const [mention, self] = [await style(other, 'color', 'background-color'), await style(own, 'color', 'background-color')];
			assert.notEqual(mention['background-color'], 'rgba(0, 0, 0, 0)', theme);
			assert.notEqual(mention.color, text.color, theme);
			assert.notDeepEqual(self, mention, theme);
		}
		await context.close();
	});

	it('draws each workspace of the rail in its colour', async () => {
		const { context, page } = await openShellChat();
		const acme = page.locator('nav .rail-btn[title="Acme"]');
		await acme.waitFor();
		assert.deepEqual(await style(acme, 'background-color', 'color'), { 'background-color': 'rgb(79, 124, 255)', color: 'rgb(255, 255, 255)' });
		await context.close();
	});

	it('shows one row’s actions at a time, the pointer’s, after a reaction was clicked', async () => {
		const { context, page, publish } = await openShellChat();
		await publish(range(1, 3));
		await row(page, 'm-2').hover();
		await row(page, 'm-2').getByTitle('Реакция 👍').click();
		await row(page, 'm-3').hover();
		const toolbars = page.getByRole('toolbar', { name: 'Действия с сообщением' });
		await eventually(async () => (await toolbars.count()) === 1, { what: 'one toolbar' });
		assert.equal(await row(page, 'm-3').getByRole('toolbar').count(), 1);
		await page.mouse.move(5, 5);
		await eventually(async () => (await toolbars.count()) === 0, { what: 'no toolbar without the pointer' });

		// From the keyboard the actions of the row holding the focus show.
		await publish([...range(1, 2), message(3, { body: 'See https://example.test/notes' })]);
		await row(page, 'm-3').getByRole('link').focus();
		await page.keyboard.press('Shift+Tab');
		await page.keyboard.press('Tab');
		await eventually(async () => (await row(page, 'm-3').getByRole('toolbar').count()) === 1, { what: 'the focused row’s toolbar' });
		await context.close();
	});

	it('draws the actions that are named by what they do as icons, the quick reactions as emoji', async () => {
		const { context, page, publish } = await openShellChat();
		await publish([message(1, { author_id: 'u-alice', client_msg_id: 'alice:1' })]);
		await row(page, 'm-1').hover();
		const buttons = await row(page, 'm-1')
			.getByRole('toolbar')
			.getByRole('button')
			.evaluateAll((all) => all.map((b) => [b.title, b.textContent.trim(), b.querySelector('svg') !== null]));
		const icon = (title) => [title, '', true];
		assert.deepEqual(buttons, [
			['Ответить', '↩', false],
			['Переслать', '↪', false],
			...['👍', '🎉', '✅', '👀'].map((emoji) => [`Реакция ${emoji}`, emoji, false]),
			icon('Закрепить в канале'),
			['Изменить', '✎', false],
			icon('Удалить'),
			icon('Ответить в треде')
		]);
		await context.close();
	});

	it('stays at the bottom while the rows grow after the view went there', async () => {
		const { context, page, publish } = await openShellChat();
		await publish(range(1, 40));
		await row(page, 'm-40').waitFor();
		await eventually(async () => {
			const now = await metrics(page);
			return now.bottom > 500 && now.top === now.bottom;
		}, { what: 'the chat open at its bottom' });
		// A picture of the last row loads; the list goes to the bottom, and before its scroll event
		// comes, a second one loads (as pictures and rows built after the first paint do).
		await page.evaluate(() => {
			const rows = document.querySelectorAll('.msg');
			const grow = (el) => el.appendChild(Object.assign(document.createElement('div'), { style: 'height: 200px' }));
			const watch = new ResizeObserver(() => {
				watch.disconnect();
				setTimeout(() => grow(rows[rows.length - 2]));
			});
			watch.observe(document.querySelector('.feed .rows'));
			grow(rows[rows.length - 1]);
		});
		await page.waitForTimeout(300);
		const after = await metrics(page);
		assert.equal(after.top, after.bottom, 'the view is at the bottom');
		await context.close();
	});

	it('keeps the voice player’s button and waveform in place while it plays', async () => {
		const withVoice = { id: 'm-voice', channel_id: 'c-general', author_id: 'u-bob', body: '', attachments: [{ kind: 'voice', filename: 'voice.wav', mime: 'audio/wav', duration_ms: 4000 }] };
		applySeed(suite.server.state, { messages: [withVoice] });
		const [voice] = suite.server.state.messages.get('m-voice').attachment_ids.map((id) => suite.server.state.attachments.get(id));
		const { context, page, publish } = await openShellChat();
		await publish([message(1, { attachments: [attachmentJson(voice)] })]);
		const player = row(page, 'm-1').locator('.voice');
		const boxes = () => player.evaluate((el) => [el.querySelector('button'), el.querySelector('.wave')].map((e) => {
			const box = e.getBoundingClientRect();
			return [box.left, box.width];
		}));
		const before = await boxes();
		await player.getByRole('button', { name: 'Играть' }).click();
		await player.getByRole('button', { name: 'Пауза' }).waitFor();
		assert.deepEqual(await boxes(), before);
		await context.close();
	});
});

describe('native controls in the dark theme', () => {
	it('draws the expiry select, the channel kind radios and the send-as-files box from the tokens', async () => {
		const { context, page } = await openShellChat();
		const tokens = await page.evaluate(() => {
			const root = getComputedStyle(document.documentElement);
			const probe = document.body.appendChild(document.createElement('i'));
			const resolve = (name) => ((probe.style.color = root.getPropertyValue(name)), getComputedStyle(probe).color);
			const values = { bgApp: resolve('--bg-app'), border: resolve('--border'), accent: resolve('--accent-solid') };
			probe.remove();
			return values;
		});
		const looks = (locator) => style(locator, 'appearance', 'background-color', 'border-top-color');
		const unchecked = { appearance: 'none', 'background-color': tokens.bgApp, 'border-top-color': tokens.border };
		const checked = { appearance: 'none', 'background-color': tokens.accent, 'border-top-color': tokens.accent };

		await page.getByTitle('@alice — профиль').click();
		await page.getByRole('button', { name: /Установить статус…/ }).click();
		const expiry = page.getByRole('dialog', { name: 'Профиль' }).getByLabel('Очистить через');
		assert.deepEqual({ ...(await looks(expiry)), image: (await style(expiry, 'background-image'))['background-image'].startsWith('url("data:image/svg+xml') }, {
			...unchecked,
			image: true
		});
		await page.keyboard.press('Escape');

		await page.getByTitle('Создать канал').click();
		const dialog = page.getByRole('dialog', { name: 'Создать канал' });
		const radios = dialog.getByRole('radio');
		assert.deepEqual(await looks(radios.nth(0)), checked);
		assert.deepEqual(await looks(radios.nth(1)), unchecked);
		assert.equal((await style(radios.nth(1), 'border-radius'))['border-radius'], '50%');
		await page.keyboard.press('Escape');

		await page.locator('.composer input[type=file][accept="image/*,video/*"]').setInputFiles({
			name: 'dot.png',
			mimeType: 'image/png',
			buffer: Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64')
		});
		const box = page.getByRole('checkbox', { name: /Отправить как файл/ });
		assert.deepEqual(await looks(box), unchecked);
		await box.check();
		assert.deepEqual(await looks(box), checked);
		await context.close();
	});
});

describe('the chat search', () => {
	it('marks the match so it stands out on the panel, and shows only its own clear button', async () => {
		suite.server.postMessage({ user_id: 'u-bob', channel_id: 'c-general', body: 'release notes are out' });
		const { context, page } = await openPage(suite.browser);
		await page.goto(`${suite.server.url}/version.json`);
		await signInFromPage(page);
		await page.goto(suite.server.url);
		await page.locator('.chat-pane').waitFor();
		await page.keyboard.press('Control+f');
		const input = page.getByRole('searchbox', { name: 'Поиск в этом чате' });
		await input.fill('release');
		const mark = page.locator('.chat-search mark').first();
		await mark.waitFor();
		await page.mouse.move(0, 0);

		// A mark that shows where the match is needs 3:1 against the panel (non-text contrast), and
		// its text stays readable on it.
		for (const theme of ['dark', 'light']) {
			await page.evaluate((light) => (light ? document.documentElement.setAttribute('data-theme', 'light') : document.documentElement.removeAttribute('data-theme')), theme === 'light');
			const [markColour] = coloursOf(await pixelsOf(context, await mark.screenshot()));
			const [panelColour] = coloursOf(await pixelsOf(context, await page.locator('.chat-search .count').screenshot()));
			const ratio = contrast(markColour.rgb, panelColour.rgb);
			assert.ok(ratio >= 3, `${theme}: the mark ${markColour.rgb} on the panel ${panelColour.rgb}: contrast ${ratio.toFixed(2)}`);
			const { color } = await style(mark, 'color');
			const text = contrast(color.match(/\d+/g).slice(0, 3).map(Number), markColour.rgb);
			assert.ok(text >= 4.5, `${theme}: the match's text ${color} on the mark: contrast ${text.toFixed(2)}`);
		}
		await page.evaluate(() => document.documentElement.removeAttribute('data-theme'));

		// The right end of the filled, focused input: its background only (the engine would draw its
		// clear icon there).
		await page.getByRole('button', { name: 'Очистить' }).waitFor();
		const box = await input.boundingBox();
		const end = await pixelsOf(context, await page.screenshot({ clip: { x: box.x + box.width - 28, y: box.y + 4, width: 22, height: box.height - 8 } }));
		const colours = coloursOf(end);
		assert.equal(colours.length, 1, `one colour at the input's end, not ${colours.length}`);
		await context.close();
	});
});

describe('text direction', () => {
	it('lays out bodies, previews and the composer by their first strong character, names isolated', async () => {
		const dm = (n, extra) => message(n, { channel_id: 'd-alice-bob', client_msg_id: `dm:${n}`, id: `dm-${n}`, ...extra });
		const { context, page, publish } = await openShellChat({ place: { view: 'dms', dm: 'd-alice-bob' }, openChat: 'd-alice-bob' });
		await publish([dm(1, { body: 'Hello, שלום' }), dm(2, { body: 'שלום, how are you?' })]);
		const direction = (locator) => locator.evaluate((el) => getComputedStyle(el).direction);
		await row(page, 'dm-2').waitFor();
		assert.equal(await direction(row(page, 'dm-1').locator('.body .text')), 'ltr');
		assert.equal(await direction(row(page, 'dm-2').locator('.body .text')), 'rtl');
		// A right-to-left paragraph starts at the right.
		const [body, text] = [await row(page, 'dm-2').locator('.body').boundingBox(), await row(page, 'dm-2').locator('.body .text').boundingBox()];
		assert.ok(Math.abs(body.x + body.width - (text.x + text.width)) <= 1, `the text ${JSON.stringify(text)} ends at the body's right ${JSON.stringify(body)}`);
		assert.equal(await row(page, 'dm-2').locator('.name').evaluate((el) => el.tagName), 'BDI');

		const preview = page.locator('.conversation-panel .row .preview bdi');
		assert.equal(await preview.textContent(), 'שלום, how are you?');
		assert.equal(await direction(preview), 'rtl');

		const composer = page.locator('.chat-pane textarea');
		await composer.fill('مرحبا');
		assert.equal(await direction(composer), 'rtl');
		await composer.fill('Привет');
		assert.equal(await direction(composer), 'ltr');
		await context.close();
	});

	it('previews a conversation whose last message is a voice note', async () => {
		const { context, page, publish } = await openShellChat({ place: { view: 'dms', dm: 'd-alice-bob' }, openChat: 'd-alice-bob' });
		const voice = { id: 'a-voice', kind: 'voice', status: 'ready', filename: 'voice.ogg', mime: 'audio/ogg', size: 10, width: null, height: null, duration_ms: 4000, waveform: null, thumb: null, failed_reason: null };
		await publish([message(1, { channel_id: 'd-alice-bob', body: '', attachments: [voice] })]);
		await page.locator('.conversation-panel .row .preview', { hasText: 'Голосовое сообщение' }).waitFor();
		await context.close();
	});
});

describe('rows that carry media', () => {
	/** Attachments stored by the fake server (so their files can be fetched), as the engine lists them. */
	function stored(id, attachments) {
		applySeed(suite.server.state, { messages: [{ id, channel_id: 'c-general', author_id: 'u-bob', body: '', attachments }] });
		return suite.server.state.messages.get(id).attachment_ids.map((a) => attachmentJson(suite.server.state.attachments.get(a)));
	}
	const photo = (name, width, height) => ({ kind: 'photo', filename: name, mime: 'image/png', bytes: gradientPng(width, height, '#3050a0', '#a05030') });

	it('shows a lone picture in its own shape within 320 px', async () => {
		const cases = [
			{ name: 'wide.png', size: [1600, 1000], box: [320, 200] },
			{ name: 'tall.png', size: [1000, 1600], box: [320, 320] },
			{ name: 'square.png', size: [800, 800], box: [320, 320] }
		];
		const { context, page, publish } = await openShellChat();
		await publish(cases.map((c, i) => message(i + 1, { body: '', attachments: stored(`m-pic-${i}`, [photo(c.name, ...c.size)]) })));
		for (const [i, c] of cases.entries()) {
			const picture = row(page, `m-${i + 1}`).locator('.tile img');
			await picture.waitFor();
			await picture.evaluate((img) => img.decode());
			const tile = await row(page, `m-${i + 1}`).locator('.tile').boundingBox();
			assert.deepEqual([Math.round(tile.width), Math.round(tile.height)], c.box, c.name);
			// What is drawn of the picture keeps its aspect: contain, never a crop. Asked of the picture
			// the tile holds when it answers: a picture whose source is asked again is drawn anew.
			// A picture replaced while it answers is asked again.
			const fit = () => picture.evaluate((img) => getComputedStyle(img).objectFit).catch(() => '');
			await eventually(async () => (await fit()) === 'contain', { what: `${c.name} drawn whole` });
		}
		await context.close();
	});

	it('puts the delivery mark of a photo or a voice note beside it, not on a line of its own', async () => {
		const mine = (n, attachments) => message(n, { author_id: 'u-alice', client_msg_id: `alice:${n}`, body: '', attachments });
		const voice = { kind: 'voice', filename: 'voice.wav', mime: 'audio/wav', duration_ms: 4000 };
		const { context, page, publish } = await openShellChat();
		await publish([mine(1, stored('m-own-photo', [photo('p.png', 1600, 1000)])), mine(2, stored('m-own-voice', [voice]))]);
		for (const id of ['m-1', 'm-2']) {
			const mark = row(page, id).locator('.mark');
			await mark.waitFor();
			const carried = await row(page, id).locator('.attachments').boundingBox();
			const tick = await mark.boundingBox();
			assert.ok(tick.y + tick.height <= carried.y + carried.height + 1, `${id}: the mark ends by the bottom of what it carries`);
			assert.ok(tick.x >= carried.x + carried.width - 1, `${id}: the mark is to its right`);
		}
		await context.close();
	});
});

describe('the notifications panel', () => {
	it('opens beside the bell on a wide screen', async () => {
		const { context, page } = await openShellChat();
		for (const size of [{ width: 1280, height: 800 }, { width: 1000, height: 640 }]) {
			await page.setViewportSize(size);
			const bell = page.getByRole('button', { name: /^Уведомления/ });
			await bell.click();
			const panel = page.getByRole('dialog', { name: 'Уведомления' });
			await panel.waitFor();
			const [b, p] = [await bell.boundingBox(), await panel.boundingBox()];
			const middle = b.y + b.height / 2;
			assert.ok(p.y <= middle && middle <= p.y + p.height, `${size.width}: the panel ${JSON.stringify(p)} spans the bell's height ${middle}`);
			assert.ok(p.x >= b.x + b.width && p.x - (b.x + b.width) <= 24, `${size.width}: the panel starts just right of the bell`);
			assert.ok(p.y + p.height <= size.height, `${size.width}: inside the window`);
			await page.keyboard.press('Escape');
			await panel.waitFor({ state: 'detached' });
		}
		await context.close();
	});
});

describe('the row toolbar', () => {
	const inside = (inner, outer) =>
		inner.x >= outer.x - 0.5 && inner.y >= outer.y - 0.5 && inner.x + inner.width <= outer.x + outer.width + 0.5 && inner.y + inner.height <= outer.y + outer.height + 0.5;
	const meets = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

	it('sits within its row, clear of its head and of every other row, at 1280 px and at 375 px', async () => {
		const { context, page, publish } = await openShellChat();
		// A day's first row, a row that heads its group, one that continues it, and a long one.
		const long = 'Long text that runs across the whole width of the row and wraps onto more lines than one. '.repeat(3);
		await publish([
			message(1),
			message(2, { created_at: '2026-01-06T08:00:00.000Z' }),
			message(3, { created_at: '2026-01-06T08:01:00.000Z', body: long }),
			message(4, { created_at: '2026-01-06T08:02:00.000Z' }),
			message(5, { created_at: '2026-01-06T09:00:00.000Z', author_id: 'u-alice', client_msg_id: 'alice:5' })
		]);
		await row(page, 'm-5').waitFor();
		for (const width of [1280, 375]) {
			await page.setViewportSize({ width, height: 800 });
			for (const id of ['m-1', 'm-2', 'm-3', 'm-4', 'm-5']) {
				await row(page, id).scrollIntoViewIfNeeded();
				await row(page, id).hover();
				const toolbar = row(page, id).getByRole('toolbar');
				await toolbar.waitFor();
				const bar = await toolbar.boundingBox();
				const own = await row(page, id).boundingBox();
				assert.ok(inside(bar, own), `${width} px, ${id}: the toolbar ${JSON.stringify(bar)} lies within its row ${JSON.stringify(own)}`);
				for (const head of await row(page, id).locator('.head > *').all()) {
					assert.ok(!meets(bar, await head.boundingBox()), `${width} px, ${id}: the toolbar covers the row's head`);
				}
				const others = await page.locator('.feed .msg, .feed .divider').evaluateAll((all, mid) =>
					all.filter((el) => el.dataset.mid !== mid).map((el) => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; }), id);
				for (const other of others) assert.ok(!meets(bar, other), `${width} px, ${id}: the toolbar covers another row or divider`);
			}
		}
		await context.close();
	});
});
