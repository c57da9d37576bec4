// The side panels and dialogs in Chromium, behind the fake shell bridge against the fake server:
// threads, conversations, notifications, and creating channels and workspaces.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { EMPTY_SNAPSHOT, message } from './chatSteps.mjs';
import { hostEmit, installFakeHost } from './fakeHost.mjs';
import { storeNativeSession } from './messengerSteps.mjs';
import { cspViolations, eventually, isFocused, openPage, requestsTo, useSuite } from './support.mjs';

const suite = useSuite();

/** Alice's page behind the fake host, on the messenger. */
async function openMessenger({ place = {}, commands = {}, initScripts = [] } = {}) {
	const { context, page, consoleLines } = await openPage(suite.browser, { initScripts });
	const calls = await installFakeHost(context, suite.server.url, commands);
	const auth = await storeNativeSession(page, suite.server.url, place);
	await page.goto(suite.server.url);
	await page.locator(place.view === 'dms' ? '.conversation-panel' : '.channel-list').waitFor();
	return { context, page, calls, auth, consoleLines };
}

const connects = (calls) => calls.filter((c) => c.cmd === 'engine_connect');
const openChat = (page) => page.locator('.chat-pane').getAttribute('data-chat-id');
const posted = (path) => suite.server.requests().filter((r) => r.method === 'POST' && r.path === path);
const searches = () => suite.server.requests().filter((r) => r.path.startsWith('/users/search')).map((r) => r.path);
const shellClasses = async (page) => (await page.locator('.page-shell').getAttribute('class')).split(/\s+/);

describe('threads', () => {
	it('opens a thread with its root and reply count, closing the chat search, and replies in it', async () => {
		const { context, page, calls, auth } = await openMessenger({ commands: { engine_enqueue_message: () => null, ws_typing: () => null } });
		const made = await fetch(`${suite.server.url}/workspaces/w-acme/channels/c-general/threads`, {
			method: 'POST',
			headers: { authorization: `Bearer ${auth.token}`, 'content-type': 'application/json' },
			body: JSON.stringify({ root_message_id: 'm-g2' })
		});
		const thread = await made.json();
		await hostEmit(page, 'engine://state', {
			...EMPTY_SNAPSHOT,
			messages: [
				{ id: 'm-g2', channel_id: 'c-general', author_id: 'u-bob', seq: 2, body: 'Hi **Alice**', status: 'sent',
					created_at: '2026-01-05T09:01:00Z', attachments: [] }
			]
		});
		await page.keyboard.press('Control+f');
		assert.ok((await shellClasses(page)).includes('search-open'));

		await hostEmit(page, 'engine://deep_link', { channel_id: thread.id, message_id: '' });
		const panel = page.getByRole('complementary', { name: 'Тред' });
		await panel.waitFor();
		await eventually(async () => !(await shellClasses(page)).includes('search-open'), { what: 'the search closed' });
		assert.ok((await shellClasses(page)).includes('thread-open'));
		assert.equal(await panel.locator('.root .author').textContent(), 'Bob Brown');
		assert.equal(await panel.locator('.root .body b').textContent(), 'Alice');
		assert.equal((await panel.locator('.divider').textContent()).trim(), 'Пока нет ответов');

		const composer = panel.getByPlaceholder('Ответить в треде');
		await composer.fill('On it');
		await composer.press('Enter');
		await eventually(() => calls.some((c) => c.cmd === 'engine_enqueue_message'), { what: 'the reply' });
		const sent = calls.find((c) => c.cmd === 'engine_enqueue_message').args;
		assert.deepEqual([sent.channelId, JSON.parse(sent.draftJson)], [thread.id, { body: 'On it' }]);
		// The engine's snapshot brings the reply into the thread's list, under its author.
		await hostEmit(page, 'engine://state', {
			...EMPTY_SNAPSHOT,
			messages: [
				{ id: 'm-g2', channel_id: 'c-general', author_id: 'u-bob', seq: 2, body: 'Hi **Alice**', status: 'sent',
					created_at: '2026-01-05T09:01:00Z', attachments: [] },
				{ id: '', channel_id: thread.id, author_id: 'u-alice', client_msg_id: 'k:1', seq: 0, body: 'On it',
					status: 'failed', created_at: '2026-01-05T09:02:00Z', attachments: [] }
			]
		});
		const reply = panel.locator('.reply');
		await reply.waitFor();
		assert.equal(await reply.locator('.body').textContent(), 'On it');
		assert.equal(await reply.locator('.fail').textContent(), 'не отправлено');

		await panel.getByRole('button', { name: 'Закрыть', exact: true }).click();
		await panel.waitFor({ state: 'detached' });
		assert.deepEqual(await cspViolations(page), []);
		await context.close();
	});
});

describe('conversations', () => {
	it('finds a person by a search and alerts when the server knows no such user', async () => {
		suite.server.seed({
			users: [{ id: 'u-dave', email: 'dave@example.test', username: 'dave', password: 'dave-password', first_name: 'Dave', last_name: 'Doe' }]
		});
		const { context, page } = await openMessenger({ place: { view: 'dms' } });
		const search = page.locator('.conversation-panel').getByPlaceholder('Поиск');
		await search.fill('d');
		await page.waitForTimeout(400);
		assert.deepEqual(searches(), []);
		await search.fill('da');
		await page.getByRole('button', { name: /написать/ }).waitFor();
		assert.deepEqual(searches(), ['/users/search?q=da']);
		assert.equal(await page.getByRole('heading', { name: 'НОВЫЕ КОНТАКТЫ' }).count(), 1);

		suite.server.forceNext({ method: 'POST', path: '/dms', status: 404 });
		const alerted = new Promise((resolve) => page.once('dialog', (dialog) => dialog.dismiss().then(() => resolve(dialog.message()))));
		await search.press('Enter');
		assert.equal(await alerted, '@dave не найден');
		assert.equal(await search.inputValue(), '');
		await context.close();
	});

	it('starts a conversation with a found person and opens it', async () => {
		suite.server.seed({
			users: [{ id: 'u-dave', email: 'dave@example.test', username: 'dave', password: 'dave-password', first_name: 'Dave', last_name: 'Doe' }]
		});
		const { context, page, calls } = await openMessenger({ place: { view: 'dms' } });
		await page.locator('.conversation-panel').getByPlaceholder('Поиск').fill('@dave');
		await page.getByRole('button', { name: /написать/ }).click();
		await eventually(async () => (await page.locator('.chat-pane').count()) && (await openChat(page)) !== 'd-alice-bob', {
			what: 'the new conversation'
		});
		assert.deepEqual(JSON.parse(posted('/dms')[0].body), { username: 'dave' });
		assert.equal(connects(calls).length, 2);
		assert.equal(await page.locator('.conversation-panel .row').count(), 2);
		await context.close();
	});
});

describe('notifications', () => {
	it('opens a notification, filters the mentions and marks everything read', async () => {
		suite.server.postMessage({ user_id: 'u-bob', channel_id: 'c-random', body: '@alice look here' });
		suite.server.postMessage({ user_id: 'u-bob', channel_id: 'c-general', body: '@alice and here' });
		const { context, page } = await openMessenger({ place: { ws: 'w-acme', channel: 'c-news' } });
		await eventually(() => requestsTo(suite.server, '/notifications').length === 1, { what: 'the notification list' });
		await page.getByTitle('Уведомления').click();
		const panel = page.getByRole('dialog', { name: 'Уведомления' });
		await panel.locator('.item').first().waitFor();
		assert.deepEqual(
			(await panel.locator('.item .snippet').allTextContents()),
			['@alice and here', '@alice look here']
		);
		await panel.getByRole('tab', { name: 'Упоминания' }).click();
		await eventually(() => requestsTo(suite.server, '/notifications?only=mentions').length === 1, { what: 'the mentions load' });
		assert.equal(await panel.getByRole('tab', { name: 'Упоминания' }).getAttribute('aria-selected'), 'true');

		await panel.locator('.item', { hasText: 'look here' }).click();
		await panel.waitFor({ state: 'detached' });
		await eventually(async () => (await openChat(page)) === 'c-random', { what: 'the notified channel' });
		await eventually(() => posted('/notifications/read').length > 0, { what: 'the notification read' });
		assert.equal(JSON.parse(posted('/notifications/read')[0].body).ids.length, 1);

		await page.getByTitle('Уведомления').click();
		await panel.getByRole('button', { name: 'Прочитать все' }).click();
		await eventually(() => posted('/notifications/read').some((r) => JSON.parse(r.body).all === true), { what: 'all read' });
		assert.equal(await panel.getByRole('button', { name: 'Прочитать все' }).isDisabled(), true);
		await page.keyboard.press('Escape');
		await panel.waitFor({ state: 'detached' });
		await context.close();
	});
});

describe('creating', () => {
	it('creates a channel after refusing a name with a space, and follows it with the engine', async () => {
		const { context, page, calls } = await openMessenger();
		await page.getByTitle('Создать канал').click();
		const dialog = page.getByRole('dialog', { name: 'Создать канал' });
		// The click focused the button that opened the dialog; the dialog takes the focus to its field.
		await eventually(() => isFocused(dialog.getByLabel('Название')), { what: 'the name field focused' });
		await dialog.getByLabel('Название').fill('Ops Team');
		await dialog.getByRole('button', { name: 'Создать' }).click();
		assert.equal(await dialog.getByRole('alert').textContent(), 'Строчные буквы, цифры и дефисы');
		assert.equal(posted('/workspaces/w-acme/channels').length, 0);

		await dialog.getByLabel('Название').fill('Ops-Team');
		await dialog.getByText('Приватный').click();
		await dialog.getByRole('button', { name: 'Создать' }).click();
		await dialog.waitFor({ state: 'detached' });
		assert.deepEqual(JSON.parse(posted('/workspaces/w-acme/channels')[0].body), { name: 'ops-team', kind: 'private' });
		await eventually(async () => (await page.locator('.channel-list .name').allTextContents()).includes('ops-team'), {
			what: 'the new row'
		});
		const connected = JSON.parse(connects(calls).at(-1).args.channelsJson).map((c) => c.name);
		assert.equal(connects(calls).length, 2);
		assert.ok(connected.includes('ops-team'));
		assert.notEqual(await openChat(page), 'c-general');
		// The new channel's composer is where the user goes on.
		await eventually(() => isFocused(page.locator('.chat-pane textarea')), { what: 'the composer focused' });
		await context.close();
	});

	it('creates a workspace with an invite and a logo, and opens it', async () => {
		const { context, page } = await openMessenger();
		await page.getByRole('button', { name: 'Создать воркспейс' }).first().click();
		const dialog = page.getByRole('dialog', { name: 'Новый воркспейс' });
		await eventually(() => isFocused(dialog.getByLabel('Название')), { what: 'the name field focused' });
		const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
		await dialog.locator('input[type=file]').setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: png });
		await dialog.getByLabel('Название').fill('Квант');
		const invites = dialog.getByPlaceholder('@username…');
		await invites.fill('@Bob');
		await invites.press(',');
		assert.deepEqual(await dialog.locator('.chip').allTextContents().then((t) => t.map((s) => s.replace('✕', '').trim())), ['@bob']);
		await dialog.getByRole('button', { name: 'Создать воркспейс' }).click();
		await dialog.waitFor({ state: 'detached' });

		const body = JSON.parse(posted('/workspaces')[0].body);
		assert.deepEqual([body.name, body.color, body.invites], ['Квант', '#357ae8', ['bob']]);
		assert.match(body.slug, /^квант-[0-9a-z]+$/);
		await eventually(async () => (await page.locator('.channel-list h2').textContent()) === 'Квант', { what: 'the new workspace' });
		const logo = suite.server.requests().find((r) => r.method === 'PUT' && r.path.endsWith('/logo'));
		assert.ok(logo, 'the logo was uploaded');
		assert.equal(logo.headers['content-type'], 'image/png');
		await context.close();
	});
});

describe('sharing', () => {
	it('offers the chats for a share waiting at start and puts its text in the picked chat’s draft', async () => {
		const sharing = () => {
			let waiting = JSON.stringify({ files: [{ name: 'notes.txt', size: 2048, mime: 'text/plain', path: '/shared/notes.txt' }], text: 'Read this' });
			window.QueltSharing = { take: () => [waiting, (waiting = null)][0] };
		};
		const { context, page } = await openMessenger({ initScripts: [sharing] });
		const dialog = page.getByRole('dialog', { name: 'Отправить в Quelt' });
		await dialog.waitFor();
		assert.equal((await dialog.locator('.file').textContent()).replace(/\s+/g, ' ').trim(), 'notes.txt 2.0 КБ');
		await dialog.getByPlaceholder('Куда отправить').fill('rand');
		assert.deepEqual(await dialog.getByRole('option').allTextContents().then((rows) => rows.map((row) => row.replace(/\s+/g, ' ').trim())), [
			'# #random Acme'
		]);
		await dialog.getByRole('option').click();
		await dialog.waitFor({ state: 'detached' });
		await eventually(async () => (await openChat(page)) === 'c-random', { what: 'the picked chat' });
		// The list marks a draft on the chats that are not open.
		const row = (name) => page.locator('.channel-list button.row', { has: page.locator('.name', { hasText: name }) });
		await row('general').click();
		await row('random').getByRole('img', { name: 'Черновик' }).waitFor();
		await context.close();
	});
});

const seeded = (extra) =>
	message(3, { id: 'm-g3', client_msg_id: 'bob:3', body: 'Stand-up at ten', created_at: '2026-01-05T09:02:00Z', ...extra });

describe('forwarding', () => {
	for (const { name, commentFails } of [
		{ name: 'forwards with a comment: two messages, the forward first, then goes there', commentFails: false },
		{ name: 'a failing comment closes the dialog and does not send the forward again', commentFails: true }
	]) {
		it(name, async () => {
			const sent = [];
			const { context, page } = await openMessenger({
				commands: {
					engine_enqueue_message: ({ channelId, draftJson }) => {
						sent.push([channelId, JSON.parse(draftJson)]);
						if (commentFails && sent.length === 2) throw new Error('engine stopped');
						return null;
					}
				}
			});
			await hostEmit(page, 'engine://state', { ...EMPTY_SNAPSHOT, messages: [seeded()] });
			const row = page.locator('.msg[data-mid="m-g3"]');
			await row.hover();
			await row.getByTitle('Переслать').click();
			const dialog = page.getByRole('dialog', { name: 'Переслать сообщение' });
			await dialog.getByRole('option', { name: /#random/ }).click();
			await dialog.getByPlaceholder('Добавить сообщение (необязательно)').fill('  see this ');
			await dialog.getByRole('button', { name: 'Переслать' }).click();
			await dialog.waitFor({ state: 'detached' });
			assert.deepEqual(sent, [
				['c-random', { body: 'Stand-up at ten', forwarded_from: { message_id: 'm-g3', author_id: 'u-bob', author_name: 'Bob Brown', created_at: '2026-01-05T09:02:00Z' } }],
				['c-random', { body: 'see this' }]
			]);
			await eventually(async () => (await openChat(page)) === 'c-random', { what: 'the target opened' });
			const notice = page.locator('.notice');
			if (commentFails) assert.equal(await notice.locator('span').textContent(), 'Сообщение переслано, но комментарий не отправлен: engine stopped');
			else assert.equal(await notice.count(), 0);
			await context.close();
		});
	}
});

describe('adding a member', () => {
	it('adds a found person to a broadcast channel as a reader unless the switch is on', async () => {
		suite.server.seed({
			users: [{ id: 'u-dave', email: 'dave@example.test', username: 'dave', password: 'dave-password', first_name: 'Dave', last_name: 'Doe' }]
		});
		const { context, page } = await openMessenger({ place: { ws: 'w-acme', channel: 'c-news' } });
		await page.getByTitle('Участники канала').click();
		const members = page.getByRole('dialog', { name: 'Участники' });
		assert.equal(await members.getByRole('heading').textContent(), 'УЧАСТНИКИ — 2');
		await members.getByRole('button', { name: '+ Добавить участника' }).click();
		await members.waitFor({ state: 'detached' });
		const dialog = page.getByRole('dialog', { name: 'Добавить в 📢 news' });
		await dialog.getByPlaceholder('по @username или имени').fill('@Dave');
		await dialog.getByRole('button', { name: 'Добавить' }).click();
		await dialog.waitFor({ state: 'detached' });
		assert.deepEqual(JSON.parse(posted('/workspaces/w-acme/members')[0].body), { user_id: 'u-dave' });
		assert.deepEqual(JSON.parse(posted('/workspaces/w-acme/channels/c-news/members')[0].body), { user_id: 'u-dave', can_post: false });
		await page.getByTitle('Участники канала').click();
		await eventually(async () => (await members.getByRole('heading').textContent()) === 'УЧАСТНИКИ — 3', { what: 'the reloaded members' });
		await context.close();
	});
});
