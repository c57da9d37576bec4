// The layout in Chromium at the widths and on the devices it changes for: the full-screen views
// clear of the safe areas and the on-screen keyboard, the narrow layout (drawer, list, sheets),
// the sign-in brand panel, touch-sized targets and the stacking of pop-ups.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { hostEmit, installFakeHost } from './fakeHost.mjs';
import { storeNativeSession } from './messengerSteps.mjs';
import { eventually, openPage, useSuite } from './support.mjs';

const suite = useSuite({ browserArgs: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'] });

const CAROL = { email: 'carol@example.test', password: 'carol-password' };
const message = (id, seq, author, body) => ({
	id, channel_id: 'c-general', author_id: author, client_msg_id: `${author}:${seq}`, seq, body, status: 'sent',
	created_at: `2026-01-05T09:0${seq}:00Z`, edited_at: null, deleted_at: null, reply_to: null, forwarded_from: null,
	attachments: [], sticker_id: null
});
const MESSAGES = [message('m-g1', 1, 'u-alice', 'Hello, team!'), message('m-g2', 2, 'u-bob', 'Hi Alice')];
// What a phone reports: a notch on the top and the left, a home bar below.
const DEVICE_INSETS = { '--native-top': '20px', '--native-right': '6px', '--native-bottom': '34px', '--native-left': '8px' };

const px = (text) => Number.parseFloat(text);
const rect = (locator) =>
	locator.evaluate((el) => {
		const { left, top, right, bottom, width, height } = el.getBoundingClientRect();
		return { left, top, right, bottom, width, height };
	});
const css = (locator, ...names) =>
	locator.evaluate((el, names) => {
		const style = getComputedStyle(el);
		return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name)]));
	}, names);
const setRootVars = (page, vars) =>
	page.evaluate((vars) => {
		for (const [name, value] of Object.entries(vars)) document.documentElement.style.setProperty(name, value);
	}, vars);

/** Alice's messenger behind the fake host, open on #general with two messages in it. */
async function openMessenger({ width = 375, height = 700, touch = false, place = { ws: 'w-acme', channel: 'c-general' } } = {}) {
	const { context, page } = await openPage(suite.browser, { contextOptions: { viewport: { width, height }, hasTouch: touch } });
	await installFakeHost(context, suite.server.url, { ws_typing: () => null });
	const auth = await storeNativeSession(page, suite.server.url, place, { platform: 'android' });
	await page.goto(suite.server.url);
	await page.locator('.page-shell').waitFor();
	if (place.channel) {
		await page.locator('.chat-pane').waitFor();
		await hostEmit(page, 'engine://state', { channels: [], messages: MESSAGES, online_users: [], unread: {}, mentions: {} });
		await page.locator('.msg[data-mid="m-g2"]').waitFor();
	}
	return { context, page, auth };
}

/** Opens a thread on bob's message, as a link to it does. */
async function openThread(page, auth) {
	const made = await fetch(`${suite.server.url}/workspaces/w-acme/channels/c-general/threads`, {
		method: 'POST',
		headers: { authorization: `Bearer ${auth.token}`, 'content-type': 'application/json' },
		body: JSON.stringify({ root_message_id: 'm-g2' })
	});
	await hostEmit(page, 'engine://deep_link', { channel_id: (await made.json()).id, message_id: '' });
	await page.locator('.thread-panel').waitFor();
}

/** The sign-in screens in a browser: "login", "register", or "verify" (carol's account is not verified). */
async function openSignIn(mode, { width = 375, height = 700 } = {}) {
	const { context, page } = await openPage(suite.browser, { contextOptions: { viewport: { width, height } } });
	await page.goto(suite.server.url);
	await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
	if (mode === 'register') {
		await page.getByRole('button', { name: 'Создать' }).click();
		await page.getByRole('heading', { name: 'Создать аккаунт' }).waitFor();
	} else if (mode === 'verify') {
		await page.getByLabel('Email').fill(CAROL.email);
		await page.getByLabel('Пароль').fill(CAROL.password);
		await page.getByRole('button', { name: 'Войти' }).click();
		await page.getByRole('heading', { name: 'Проверьте почту' }).waitFor();
	}
	return { context, page };
}

describe('full-screen views', () => {
	const SCREENS = [
		{ name: 'messenger shell', open: () => openMessenger(), frame: '.page-shell', panel: '.page-shell' },
		{ name: 'sign-in form', open: () => openSignIn('login'), frame: 'main.centre', panel: 'main.centre', scrolls: true },
		{ name: 'registration form', open: () => openSignIn('register'), frame: '.split', panel: '.form-side', scrolls: true },
		{ name: 'verification form', open: () => openSignIn('verify'), frame: '.split', panel: '.form-side', scrolls: true }
	];
	// The bottom room is the largest of the bottom safe inset and the two keyboard heights.
	const BOTTOMS = [
		{ vars: {}, room: 34 },
		{ vars: { '--kb-inset': '300px' }, room: 300 },
		{ vars: { '--kb-inset': '0px', '--kb-inset-native': '280px' }, room: 280 },
		{ vars: { '--kb-inset-native': '0px' }, room: 34 }
	];

	it('fill the dynamic viewport, clear of the safe areas, with the keyboard’s room at the bottom', async () => {
		for (const screen of SCREENS) {
			const { context, page } = await screen.open();
			await setRootVars(page, DEVICE_INSETS);
			const frame = page.locator(screen.frame);
			const panel = page.locator(screen.panel);
			const sides = await css(frame, 'height', 'padding-top', 'padding-right', 'padding-left');
			assert.deepEqual(Object.values(sides).map(px), [700, 20, 6, 8], screen.name);
			for (const { vars, room } of BOTTOMS) {
				await setRootVars(page, vars);
				const bottom = await css(panel, 'padding-bottom', 'scroll-padding-bottom', 'overflow-y');
				const what = `${screen.name} with ${JSON.stringify(vars)}`;
				assert.equal(px(bottom['padding-bottom']), room, what);
				if (screen.scrolls) {
					assert.equal(px(bottom['scroll-padding-bottom']), room, what);
					assert.equal(bottom['overflow-y'], 'auto', what);
				} else {
					// The composer stays above the keyboard.
					const composer = await rect(page.locator('.composer'));
					assert.ok(composer.bottom <= 700 - room, `${what}: composer bottom ${composer.bottom}`);
				}
			}
			await context.close();
		}
	});

	it('scroll a field focused under the keyboard clear of it', async () => {
		const { context, page } = await openSignIn('register', { height: 640 });
		const last = page.getByLabel('Подтверждение');
		await last.focus();
		// The keyboard-inset tracker scrolls the focused field into view whenever the inset changes.
		await setRootVars(page, { '--kb-inset': '300px' });
		await eventually(async () => (await rect(last)).bottom <= 640 - 300, { what: 'the field above the keyboard' });
		await context.close();
	});
});

describe('narrow layout', () => {
	it('applies at 700 px wide and not at 701 px', async () => {
		for (const { width, narrow } of [
			{ width: 700, narrow: true },
			{ width: 701, narrow: false }
		]) {
			const { context, page } = await openMessenger({ width });
			await setRootVars(page, DEVICE_INSETS);
			const side = await css(page.locator('aside.side'), 'position', 'visibility');
			assert.deepEqual(side, narrow ? { position: 'fixed', visibility: 'hidden' } : { position: 'static', visibility: 'visible' }, `${width}`);
			assert.equal(await page.locator('.chat-pane').getByRole('button', { name: 'Меню' }).isVisible(), narrow);
			const row = await rect(page.locator('.channel-list button.row').first());
			assert.equal(row.height >= 44, narrow, `${width}: channel row ${row.height} px high`);

			// The notifications panel: a sheet along the bottom edge on narrow screens.
			if (narrow) await page.getByRole('button', { name: 'Меню' }).first().click();
			await page.getByRole('button', { name: 'Уведомления', exact: true }).click();
			const sheet = await rect(page.getByRole('dialog', { name: 'Уведомления' }));
			if (narrow) assert.deepEqual([sheet.left, sheet.right, sheet.bottom], [12, width - 12, 700 - 12 - 34]);
			// On wide screens a popover beside the bell at the foot of the rail, clear of the bottom inset.
			else assert.deepEqual([sheet.left, sheet.bottom], [72, 700 - 16 - 34], JSON.stringify(sheet));
			await context.close();
		}
	});

	it('at 375 px: a drawer over a scrim, the list in place with no chat open, a thread or the search filling the width', async () => {
		const { context, page, auth } = await openMessenger();
		await setRootVars(page, DEVICE_INSETS);
		const side = page.locator('aside.side');
		await page.locator('.chat-pane').getByRole('button', { name: 'Меню' }).click();
		await eventually(async () => (await rect(side)).left === 0, { what: 'the drawer at the left edge' });
		assert.deepEqual(await rect(side).then(({ top, bottom }) => [top, bottom]), [0, 700]);
		assert.deepEqual(
			await css(side, 'padding-top', 'padding-bottom', 'padding-left', 'background-color', 'box-shadow', 'z-index', 'visibility'),
			{
				'padding-top': '20px',
				'padding-bottom': '34px',
				'padding-left': '8px',
				'background-color': 'rgb(15, 19, 24)',
				'box-shadow': 'rgba(9, 14, 20, 0.42) 0px 8px 28px 0px',
				'z-index': '40',
				visibility: 'visible'
			}
		);
		const scrim = page.getByRole('button', { name: 'Закрыть меню' });
		assert.deepEqual(await css(scrim, 'z-index', 'background-color'), { 'z-index': '39', 'background-color': 'rgba(9, 12, 16, 0.6)' });
		assert.deepEqual(await rect(scrim), { left: 0, top: 0, right: 375, bottom: 700, width: 375, height: 700 });
		await page.mouse.click(360, 400);
		await eventually(async () => (await css(side, 'visibility')).visibility === 'hidden', { what: 'the drawer closed' });

		// A thread, then the chat search, take the whole width in place of the chat.
		await openThread(page, auth);
		for (const panel of ['.thread-panel', '.chat-search']) {
			if (panel === '.chat-search') await page.keyboard.press('Control+f');
			await page.locator(panel).waitFor();
			assert.deepEqual(await rect(page.locator(panel)).then(({ left, width, height }) => [left, width, height]), [8, 375 - 8 - 6, 700 - 20 - 34], panel);
			assert.equal((await css(page.locator(panel), 'border-left-width'))['border-left-width'], '0px', panel);
			assert.equal(await page.locator('main.main').isVisible(), false, panel);
		}
		await context.close();
	});

	it('shows the list in place of the drawer, under the connection banner, while no chat is open', async () => {
		suite.server.forceNext({ method: 'GET', path: '/dms', status: 200, body: [] });
		const { context, page } = await openMessenger({ place: { view: 'dms' } });
		await setRootVars(page, DEVICE_INSETS);
		assert.match(await page.locator('.page-shell').getAttribute('class'), /\blist-root\b/);
		const side = page.locator('aside.side');
		assert.deepEqual(await css(side, 'position', 'visibility', 'border-right-width', 'box-shadow', 'padding-top', 'padding-left'), {
			position: 'static',
			visibility: 'visible',
			'border-right-width': '0px',
			'box-shadow': 'none',
			'padding-top': '0px',
			'padding-left': '0px'
		});
		const banner = await rect(page.getByRole('status').filter({ hasText: 'Подключаемся…' }));
		const list = await rect(side);
		const panel = await rect(page.locator('.conversation-panel'));
		assert.deepEqual([banner.top, banner.left, banner.right], [20, 8, 375 - 6]);
		assert.deepEqual([list.top, list.left, list.right, list.bottom], [banner.bottom, 8, 375 - 6, 700 - 34]);
		assert.equal(panel.right, 375 - 6);
		assert.equal(await page.locator('.no-channel').isVisible(), false);
		assert.equal(await page.getByRole('button', { name: 'Меню' }).isVisible(), false);
		await context.close();
	});
});

describe('beside an open thread', () => {
	// Each composer's buttons, empty and with text (the send button in place of the microphone),
	// as boxes of the column it stands in and of the other column.
	const composerButtons = (page) =>
		page.evaluate(() => {
			const box = (el) => el && (({ left, top, right, bottom }) => ({ left, top, right, bottom }))(el.getBoundingClientRect());
			return ['main.main', '.thread-panel'].flatMap((column) =>
				[...document.querySelectorAll(`${column} .composer .row button`)]
					.filter((button) => button.checkVisibility())
					.map((button) => ({ column, name: button.getAttribute('aria-label'), button: box(button), inside: box(document.querySelector(column)) }))
			);
		});
	const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

	it('keeps every composer button whole inside its own column, at 375, 1000 and 1280 px', async () => {
		for (const width of [375, 1000, 1280]) {
			const { context, page, auth } = await openMessenger({ width });
			await openThread(page, auth);
			const panel = await rect(page.locator('.thread-panel'));
			for (const typed of ['', 'hello']) {
				for (const composer of await page.getByPlaceholder(/Сообщение…|Ответить в треде/).all()) {
					if (await composer.isVisible()) await composer.fill(typed);
				}
				const buttons = await composerButtons(page);
				// The chat's own composer is beside the thread on wide screens; a narrow one shows the thread alone.
				assert.equal(buttons.some((b) => b.column === 'main.main'), width > 700, `${width}: the chat's composer shown`);
				assert.ok(buttons.some((b) => b.column === '.thread-panel'), `${width}: the thread's composer shown`);
				for (const { column, name, button, inside } of buttons) {
					const what = `${width} px, ${typed ? 'with text' : 'empty'}: ${name} in ${column} at ${JSON.stringify(button)}`;
					assert.ok(
						button.left >= inside.left && button.right <= inside.right && button.top >= inside.top && button.bottom <= inside.bottom,
						`${what} lies outside ${JSON.stringify(inside)}`
					);
					if (column === 'main.main') assert.ok(!overlaps(button, panel), `${what} lies under the thread panel`);
				}
			}
			await context.close();
		}
	});
});

describe('sign-in brand panel', () => {
	it('stands 420 px wide beside the form above 900 px and is hidden at 900 px', async () => {
		for (const mode of ['register', 'verify']) {
			for (const { width, shown } of [
				{ width: 900, shown: false },
				{ width: 901, shown: true }
			]) {
				const { context, page } = await openSignIn(mode, { width });
				const brand = page.locator('aside.brand');
				assert.equal(await brand.isVisible(), shown, `${mode} at ${width}`);
				const form = await rect(page.locator('.form-side'));
				if (shown) {
					assert.deepEqual(await rect(brand).then(({ left, width }) => [left, width]), [0, 420]);
					assert.deepEqual([form.left, form.right], [420, width]);
				} else assert.deepEqual([form.left, form.right], [0, width]);
				await context.close();
			}
		}
	});
});

describe('touch screens', () => {
	it('give the composer, its format bar, the attach menu and the share targets larger targets under a coarse pointer', async () => {
		for (const touch of [true, false]) {
			const { context, page } = await openMessenger({ width: 800, touch });
			const row = page.locator('.composer .row');
			const icons = await page
				.locator('.composer .row')
				.getByRole('button')
				.evaluateAll((buttons) => buttons.map((b) => [b.getBoundingClientRect().width, b.getBoundingClientRect().height]));
			if (touch) {
				assert.ok((await rect(row)).height >= 52);
				assert.equal((await css(row, 'column-gap'))['column-gap'], '0px');
				assert.ok(icons.length >= 2);
				assert.deepEqual(icons, icons.map(() => [44, 44]));
			} else assert.deepEqual(icons, icons.map(() => [36, 36]));

			const text = page.getByPlaceholder('Сообщение…');
			await text.fill('hello world');
			await text.evaluate((area) => area.setSelectionRange(0, 5));
			await text.click({ position: { x: 5, y: 5 }, trial: true });
			await text.dispatchEvent('select');
			const buttons = await page.getByRole('toolbar').getByRole('button').evaluateAll((list) =>
				list.map((b) => [b.getBoundingClientRect().width, b.getBoundingClientRect().height])
			);
			assert.equal(buttons.length, 5);
			for (const [w, h] of buttons) assert.ok(touch ? h === 38 && w >= 40 : h === 28, `format button ${w}×${h}`);

			await page.getByRole('button', { name: 'Прикрепить' }).click();
			const item = await css(page.getByRole('menuitem', { name: 'Документ' }), 'padding', 'font-size');
			if (touch) assert.deepEqual(item, { padding: '13px 12px', 'font-size': '15px' });
			else assert.deepEqual(item, { padding: '8px 12px', 'font-size': '13.3333px' });
			await page.keyboard.press('Escape');

			await page.locator('.msg[data-mid="m-g2"]').hover();
			await page.getByRole('button', { name: 'Переслать' }).click();
			const target = page.getByRole('dialog').getByRole('option').first();
			assert.deepEqual(
				await css(target, 'padding-top', 'padding-left'),
				touch ? { 'padding-top': '11px', 'padding-left': '8px' } : { 'padding-top': '8px', 'padding-left': '8px' }
			);
			await context.close();
		}
	});
});

describe('stacking', () => {
	const zIndex = async (locator) => (await css(locator, 'z-index'))['z-index'];

	it('puts each pop-up on its layer', async () => {
		const { context, page } = await openMessenger({ width: 1000 });
		const layers = [];
		const take = async (name, locator) => layers.push([name, await zIndex(locator)]);

		await page.locator('.msg[data-mid="m-g2"]').hover();
		await take('message actions', page.getByRole('toolbar', { name: 'Действия с сообщением' }));
		const text = page.getByPlaceholder('Сообщение…');
		await text.evaluate((area) => {
			const files = new DataTransfer();
			files.items.add(new File(['x'], 'x.txt', { type: 'text/plain' }));
			area.dispatchEvent(new DragEvent('dragover', { dataTransfer: files, bubbles: true, cancelable: true }));
		});
		await take('drop hint', page.getByText('Отпустите, чтобы прикрепить'));
		await text.evaluate((area) => area.dispatchEvent(new DragEvent('dragleave', { bubbles: true })));
		await text.fill('hello @');
		await take('mention list', page.getByRole('listbox', { name: 'Кого упомянуть' }));
		await text.evaluate((area) => area.setSelectionRange(0, 5));
		await text.dispatchEvent('select');
		await take('format bar', page.getByRole('toolbar').filter({ has: page.getByTitle('Жирный · Ctrl+B') }));
		await text.fill('');
		await page.getByRole('button', { name: 'Прикрепить' }).click();
		await take('attach menu shade', page.locator('.composer .shade'));
		await take('attach menu', page.getByRole('menu', { name: 'Что прикрепить' }));
		await page.keyboard.press('Escape');

		// A held microphone button shows the lock pill above it; sliding far left discards.
		const mic = await rect(page.getByRole('button', { name: 'Записать голосовое сообщение' }));
		await page.mouse.move(mic.left + mic.width / 2, mic.top + mic.height / 2);
		await page.mouse.down();
		const lock = page.locator('.composer .lock');
		await lock.waitFor();
		await take('recording lock pill', lock);
		await page.mouse.move(mic.left - 200, mic.top + mic.height / 2, { steps: 5 });
		await page.mouse.up();
		await lock.waitFor({ state: 'detached' });
		// A mere tap explains that the button is to be held.
		await page.mouse.click(mic.left + mic.width / 2, mic.top + mic.height / 2);
		await take('hold hint', page.locator('.composer .tap-hint'));

		await page.getByTitle('@alice — профиль').click();
		await take('account popover', page.getByRole('dialog', { name: 'Аккаунт' }));
		await page.keyboard.press('Escape');
		await page.getByTitle('Участники канала').click();
		await take('members popover', page.getByRole('dialog', { name: 'Участники' }));
		await page.keyboard.press('Escape');
		await page.locator('.channel-list button.row').first().click({ button: 'right' });
		await take('channel menu scrim', page.locator('div.scrim[role="presentation"]'));
		await take('channel menu', page.getByRole('menu'));
		await page.keyboard.press('Escape');
		await page.getByRole('button', { name: 'Уведомления', exact: true }).click();
		await take('notifications backdrop', page.getByRole('button', { name: 'Закрыть', exact: true }));
		await take('notifications panel', page.getByRole('dialog', { name: 'Уведомления' }));
		await page.keyboard.press('Escape');
		await page.getByTitle('Создать канал').click();
		await take('dialog backdrop', page.getByRole('dialog').locator('..'));
		await page.keyboard.press('Escape');
		await page.keyboard.press('Control+k');
		await take('quick switcher', page.getByRole('dialog', { name: 'Быстрый переход' }).locator('..'));
		await page.keyboard.press('Escape');
		await page.getByRole('button', { name: 'Стикеры' }).click();
		await take('sticker picker', page.getByRole('dialog', { name: 'Стикеры' }).locator('..'));
		await page.keyboard.press('Escape');
		const photo = { id: 'a-photo', kind: 'photo', status: 'ready', filename: 'plan.png', mime: 'image/png', size: 2048, width: 640,
			height: 480, duration_ms: null, waveform: null, thumb: null, failed_reason: null };
		await hostEmit(page, 'engine://state', {
			channels: [], messages: [...MESSAGES, { ...message('m-g3', 3, 'u-bob', ''), attachments: [photo] }], online_users: [], unread: {}, mentions: {}
		});
		await page.getByRole('button', { name: 'plan.png' }).click();
		await take('media viewer', page.getByRole('dialog', { name: 'plan.png' }));

		assert.deepEqual(Object.fromEntries(layers), {
			'message actions': '1',
			'drop hint': '5',
			'mention list': '20',
			'format bar': '15',
			'attach menu shade': '24',
			'attach menu': '25',
			'recording lock pill': '18',
			'hold hint': '18',
			'account popover': '40',
			'members popover': '40',
			'channel menu scrim': '40',
			'channel menu': '41',
			'notifications backdrop': '40',
			'notifications panel': '41',
			'dialog backdrop': '50',
			'quick switcher': '50',
			'sticker picker': '50',
			'media viewer': '50'
		});
		await context.close();
	});
});

describe('update bar', () => {
	it('floats above the bottom inset on wide screens and is a bottom sheet on narrow ones', async () => {
		for (const { width, narrow } of [
			{ width: 375, narrow: true },
			{ width: 700, narrow: true },
			{ width: 701, narrow: false }
		]) {
			suite.server.setVersion('0.1.0');
			const { context, page } = await openPage(suite.browser, { contextOptions: { viewport: { width, height: 700 } } });
			await page.clock.install();
			await page.goto(suite.server.url);
			await page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
			await setRootVars(page, DEVICE_INSETS);
			await page.clock.fastForward(16_000);
			const bar = page.getByRole('status').filter({ hasText: 'Доступна версия 0.1.0' });
			await bar.waitFor();
			const box = await rect(bar);
			const look = await css(bar, 'z-index', 'background-color', 'border-top-width', 'border-bottom-width', 'border-left-width',
				'border-top-left-radius', 'border-bottom-left-radius', 'padding-bottom', 'flex-direction');
			assert.equal(look['z-index'], '60');
			assert.equal(look['background-color'], 'rgb(27, 34, 44)');
			const buttons = await bar.getByRole('button').evaluateAll((list) =>
				list.map((b) => {
					const style = getComputedStyle(b);
					return [Math.round(b.getBoundingClientRect().width), style.fontSize, style.padding];
				})
			);
			if (narrow) {
				assert.deepEqual([box.left, box.right, box.bottom], [0, width, 700], `${width}`);
				assert.deepEqual(
					[look['border-top-width'], look['border-bottom-width'], look['border-left-width'], look['border-top-left-radius'], look['border-bottom-left-radius']],
					['1px', '0px', '0px', '12px', '0px']
				);
				assert.equal(look['flex-direction'], 'column');
				assert.equal(px(look['padding-bottom']), 12 + 34);
				assert.equal(buttons[0][0], buttons[1][0]);
				assert.deepEqual(buttons.map(([, size, padding]) => [size, padding]), [['14px', '11px 16px'], ['14px', '11px 16px']]);
			} else {
				assert.equal(box.bottom, 700 - 20 - 34, `${width}`);
				assert.equal(Math.round(box.left + box.width / 2), Math.round(width / 2));
				assert.ok(box.width <= 500);
				assert.equal(look['border-bottom-width'], '1px');
			}
			await context.close();
		}
	});
});
