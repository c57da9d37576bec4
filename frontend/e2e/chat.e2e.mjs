// The chat pane in Chromium. Behind the fake shell bridge the tests publish the engine's state
// themselves, which lets them lay out long histories and check the scrolling rules against a
// real layout; in a browser the real engine talks to the fake server for the round trips.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { EMPTY_SNAPSHOT, feed, message, metrics, openShellChat as openChatInShell, range, row } from './chatSteps.mjs';
import { ADVERSARIAL_BODIES, BODY_LENGTH, adversarialBodies } from '../src/lib/markup/adversarialBodies.js';
import { hostEmit } from './fakeHost.mjs';
import { ALICE, eventually, openPage, requestsTo, useSuite } from './support.mjs';

const suite = useSuite();

const NOTES = { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('agenda for the stand-up') };

const openShellChat = (options) => openChatInShell(suite, options);

/** Scrolls the feed to `top` and lets its scroll event run. */
async function scrollTo(page, top) {
	await feed(page).evaluate((el, value) => (el.scrollTop = value), top);
	await page.waitForTimeout(150);
}

/** Waits for the feed to hold `count` rows: those above the first screen come a few a frame after its paint. */
const allRows = (page, count) =>
	eventually(async () => (await page.locator('.msg').count()) === count, { what: `${count} rows` });

/** Where a row stands within the feed's view. */
const offsetInView = (page, id) =>
	page.evaluate((mid) => {
		const el = document.querySelector(`.msg[data-mid="${mid}"]`);
		return el.getBoundingClientRect().top - document.querySelector('.feed').getBoundingClientRect().top;
	}, id);

describe('message list scrolling in the shell', () => {
	it('follows new messages from 60 px above the bottom, not from 61', async () => {
		const { context, page, publish } = await openShellChat();
		await publish(range(1, 40));
		await row(page, 'm-40').waitFor();
		await allRows(page, 40);
		const first = await metrics(page);
		assert.ok(first.bottom > 500, 'the history overflows the view');
		assert.equal(first.top, first.bottom, 'a chat opens at its bottom');

		await scrollTo(page, first.bottom - 61);
		await publish(range(1, 41));
		await row(page, 'm-41').waitFor();
		await page.waitForTimeout(100);
		assert.equal((await metrics(page)).top, first.bottom - 61, 'the reader keeps the place');

		const second = await metrics(page);
		await scrollTo(page, second.bottom - 60);
		await publish(range(1, 42));
		await row(page, 'm-42').waitFor();
		await eventually(async () => {
			const now = await metrics(page);
			return now.top === now.bottom;
		}, { what: 'the view at the bottom' });

		// The reader's own message brings the view down from anywhere.
		await scrollTo(page, 200);
		await publish([...range(1, 42), message(43, { author_id: 'u-alice', client_msg_id: 'alice:43' })]);
		await eventually(async () => {
			const now = await metrics(page);
			return now.top === now.bottom;
		}, { what: 'the view at the bottom after an own message' });
		await context.close();
	});

	it('loads 50 older messages near the top and keeps the rows in view where they were', async () => {
		let page = null;
		const loads = [];
		const commands = {
			engine_load_older: async (args) => {
				loads.push(args);
				await hostEmit(page, 'engine://state', { ...EMPTY_SNAPSHOT, messages: range(1, 90) });
				return 50;
			}
		};
		const opened = await openShellChat({ commands });
		page = opened.page;
		await opened.publish(range(51, 90));
		await row(page, 'm-90').waitFor();
		await allRows(page, 40);
		await scrollTo(page, 130);
		const before = await offsetInView(page, 'm-51');
		await scrollTo(page, 119);
		await eventually(() => loads.length === 1, { what: 'the load of older history' });
		assert.deepEqual(loads[0], { channelId: 'c-general', beforeSeq: 51, limit: 50 });
		await row(page, 'm-1').waitFor({ state: 'attached' });
		await page.waitForTimeout(150);
		// The 11 px scrolled moved m-51 down by as much; the 50 rows above it did not move it.
		const after = await offsetInView(page, 'm-51');
		assert.ok(Math.abs(after - (before + 11)) <= 1, `m-51 stood at ${before + 11} px, now at ${after} px`);
		assert.ok((await metrics(page)).top > 2000, 'the view moved down by the older rows');
		await opened.context.close();
	});

	it('shows more of the loaded rows near the top before it asks for older history', async () => {
		const loads = [];
		const opened = await openShellChat({ commands: { engine_load_older: (args) => (loads.push(args), 0) } });
		const { page } = opened;
		await opened.publish(range(1, 250));
		await row(page, 'm-250').waitFor();
		// The rows that fill the window come first, the rest of the hundred after the first paint.
		await allRows(page, 100);
		await page.waitForTimeout(300);
		assert.equal(await page.locator('.msg').count(), 100);
		await scrollTo(page, 130);
		const before = await offsetInView(page, 'm-151');
		await scrollTo(page, 119);
		await eventually(async () => (await page.locator('.msg').count()) === 200, { what: '100 more rows' });
		await page.waitForTimeout(150);
		const after = await offsetInView(page, 'm-151');
		assert.ok(Math.abs(after - (before + 11)) <= 1, `m-151 stood at ${before + 11} px, now at ${after} px`);
		assert.equal(loads.length, 0);
		await scrollTo(page, 0);
		await eventually(async () => (await page.locator('.msg').count()) === 250, { what: 'the rest of the rows' });
		await scrollTo(page, 100);
		await scrollTo(page, 0);
		await eventually(() => loads.length === 1, { what: 'the load once every loaded row is shown' });
		assert.deepEqual(loads[0], { channelId: 'c-general', beforeSeq: 1, limit: 50 });
		await opened.context.close();
	});

	it('jumps to a message that arrives later, flashes it, and loads no history while it scrolls', async () => {
		let page = null;
		const loads = [];
		const commands = {
			engine_load_older: async (args) => {
				loads.push(args);
				return 0;
			}
		};
		const opened = await openShellChat({ commands, address: '/?channel=c-general&message=m-3' });
		page = opened.page;
		await opened.publish(range(5, 24));
		await row(page, 'm-24').waitFor();
		await page.waitForTimeout(200);
		assert.equal(await row(page, 'm-3').count(), 0);

		// A short way to go, so the smooth scroll reaches the top well within the 800 ms.
		await opened.publish(range(1, 24));
		await eventually(async () => /\bflash\b/.test(await row(page, 'm-3').getAttribute('class')), { what: 'the flash' });
		// The smooth scroll runs through the top of the feed without asking for history.
		await eventually(async () => (await metrics(page)).top < 120, { what: 'the scroll to the top rows' });
		await page.waitForTimeout(400);
		assert.equal(loads.length, 0);
		const view = await metrics(page);
		const offset = await offsetInView(page, 'm-3');
		assert.ok(offset >= 0 && offset < view.height, `m-3 is in view (${offset})`);
		await eventually(async () => !/\bflash\b/.test(await row(page, 'm-3').getAttribute('class')), {
			timeout: 2500,
			what: 'the flash to end'
		});
		// Past the 800 ms, a scroll near the top asks again.
		await scrollTo(page, 10);
		await scrollTo(page, 0);
		await eventually(() => loads.length === 1, { what: 'a load after the suppression' });
		await opened.context.close();
	});
});

describe('message text in the shell', () => {
	// No body may make the page's rendering grow faster than its length: a body costs at most
	// GROWTH times what it costs at a quarter of its length (a linear cost gives four times at
	// most, a rule that rescans its line from each character up to sixteen). The two
	// lengths are rendered in turn, so that a loaded moment slows both, and the least of each
	// stands for its cost; a body over the bound gets more rounds, so only a cost that stays fails.
	const GROWTH = 6;
	const ROUNDS = { least: 3, most: 12 };

	it('renders each body written to stall the formatter in time that grows with its length only', async () => {
		const { context, page } = await openShellChat();
		const history = range(1, 3);
		// The page's own work only: from publishing one more message to its row in the DOM, before
		// the layout that a long body of any kind pays alike.
		const rendered = async (body) => {
			const next = message(history.length + 1, { body });
			const took = await page.evaluate(
				([snapshot, id]) =>
					new Promise((resolve) => {
						const started = performance.now();
						const observer = new MutationObserver(() => {
							if (!document.querySelector(`.msg[data-mid="${id}"]`)) return;
							observer.disconnect();
							resolve(performance.now() - started);
						});
						observer.observe(document.querySelector('.feed'), { childList: true, subtree: true });
						window.__queltFakeHostEmit('engine://state', snapshot);
					}),
				[{ ...EMPTY_SNAPSHOT, messages: [...history, next] }, next.id]
			);
			history.push(message(history.length + 1));
			return took;
		};
		const quarters = adversarialBodies(BODY_LENGTH / 4);
		const slow = [];
		for (const [name, body] of Object.entries(ADVERSARIAL_BODIES)) {
			let quarter = Infinity;
			let whole = Infinity;
			for (let round = 0; round < ROUNDS.least || (whole > GROWTH * quarter && round < ROUNDS.most); round++) {
				quarter = Math.min(quarter, await rendered(quarters[name]));
				whole = Math.min(whole, await rendered(body));
			}
			if (whole > GROWTH * quarter) slow.push(`${name}: ${Math.round(whole)} ms, at a quarter of its length ${Math.round(quarter)} ms`);
		}
		assert.deepEqual(slow, []);
		await context.close();
	});
});

describe('message actions in the shell', () => {
	it('retries every pending message from a fail row, edits, deletes and reacts', async () => {
		const own = message(5, { author_id: 'u-alice', client_msg_id: 'alice:5', body: 'Typo here' });
		const failed = message(6, { id: null, seq: 0, author_id: 'u-alice', client_msg_id: 'alice:6', status: 'failed', body: 'Lost' });
		const { context, page, calls, publish } = await openShellChat({ commands: { engine_flush: () => null, ws_edit_message: () => null, ws_delete_message: () => null } });
		await publish([...range(1, 4), own, failed]);
		const failedRow = page.locator('.msg.failed');
		await failedRow.getByText('Не отправлено').waitFor();
		await failedRow.getByRole('button', { name: 'Повторить' }).click();
		await eventually(() => calls.some((c) => c.cmd === 'engine_flush'), { what: 'the retry' });

		await row(page, 'm-5').hover();
		await row(page, 'm-5').getByTitle('Изменить').click();
		const editor = row(page, 'm-5').locator('textarea');
		await editor.fill('Fixed here');
		await editor.press('Enter');
		await eventually(() => calls.some((c) => c.cmd === 'ws_edit_message'), { what: 'the edit' });
		assert.deepEqual(calls.find((c) => c.cmd === 'ws_edit_message').args, { messageId: 'm-5', body: 'Fixed here' });
		await row(page, 'm-5').locator('textarea').waitFor({ state: 'detached' });
		await publish([...range(1, 4), { ...own, body: 'Fixed here', edited_at: '2026-01-05T09:00:00Z' }, failed]);
		await row(page, 'm-5').getByText('(изменено)').waitFor();

		page.once('dialog', (dialog) => {
			assert.equal(dialog.message(), 'Удалить сообщение?');
			void dialog.accept();
		});
		await row(page, 'm-5').hover();
		await row(page, 'm-5').getByTitle('Удалить').click();
		await eventually(() => calls.some((c) => c.cmd === 'ws_delete_message'), { what: 'the delete' });
		await publish([...range(1, 4), { ...own, deleted_at: '2026-01-05T09:01:00Z' }, failed]);
		await row(page, 'm-5').getByText('Сообщение удалено').waitFor();
		assert.equal(await row(page, 'm-5').getByTitle('Изменить').count(), 0);

		// Reactions go to the server; the chip comes with the reaction frame.
		await publish([message(1, { id: 'm-g1', client_msg_id: 'g1', author_id: 'u-alice' })]);
		await row(page, 'm-g1').hover();
		await row(page, 'm-g1').getByTitle('Реакция 👀').click();
		await eventually(() => requestsTo(suite.server, '/channels/c-general/messages/m-g1/reactions').length === 1, {
			what: 'the reaction request'
		});
		assert.equal(await row(page, 'm-g1').locator('.chip').count(), 0);
		await hostEmit(page, 'engine://reaction', { type: 'reaction', message_id: 'm-g1', user_id: 'u-alice', emoji: '👀', added: true });
		const chip = row(page, 'm-g1').locator('.chip');
		await chip.waitFor();
		assert.equal(await chip.textContent(), '👀 1');
		assert.equal(await chip.getAttribute('title'), 'Убрать реакцию');
		await context.close();
	});
});

describe('sending from the composer in the shell', () => {
	it('uploads the attached file, then hands the engine the typed text with the attachment', async () => {
		const { context, page, calls } = await openShellChat({ commands: { engine_enqueue_message: () => null } });
		await page.locator('.composer input[type=file]:not([accept])').setInputFiles(NOTES);
		await page.locator('.composer').getByText('notes.txt').waitFor();
		const text = page.getByPlaceholder('Сообщение…');
		await text.fill('See the notes');
		await text.press('Enter');
		await eventually(() => calls.some((c) => c.cmd === 'engine_enqueue_message'), { what: 'the send' });
		const send = calls.find((c) => c.cmd === 'engine_enqueue_message').args;
		assert.equal(send.channelId, 'c-general');
		const draft = JSON.parse(send.draftJson);
		assert.equal(draft.body, 'See the notes');
		assert.equal(draft.attachment_ids.length, 1);
		assert.equal(requestsTo(suite.server, '/uploads').length, 1);
		assert.equal(await text.inputValue(), '');
		await context.close();
	});
});

describe('the chat in a browser with the real engine', () => {
	async function openBrowserChat() {
		const { context, page, consoleLines } = await openPage(suite.browser);
		await page.goto(`${suite.server.url}/version.json`);
		await page.evaluate(async ({ email, password }) => {
			const headers = { 'content-type': 'application/json' };
			const body = JSON.stringify({ email, password, device: { platform: 'web' } });
			const auth = await (await fetch('/auth/login', { method: 'POST', headers, body })).json();
			localStorage.setItem('quelt.auth', JSON.stringify({ token: auth.token, user: auth.user, refresh_token: null }));
			localStorage.setItem('quelt.channel', 'c-general');
		}, ALICE);
		await page.goto(suite.server.url);
		await row(page, 'm-g3').waitFor();
		return { context, page, consoleLines };
	}

	const markOf = (page, id) => row(page, id).locator('.mark').getAttribute('aria-label');

	it('marks own messages sent and read, and edits, deletes and reacts through the server', async () => {
		const { context, page } = await openBrowserChat();
		// Bob has read up to seq 1.
		await eventually(async () => (await markOf(page, 'm-g1')) === 'Прочитано', { what: 'm-g1 read' });
		assert.equal(await markOf(page, 'm-g3'), 'Отправлено');
		assert.equal(await row(page, 'm-g2').locator('.mark').count(), 0);

		// A message of alice's own from elsewhere arrives sent, then bob reads it.
		const posted = await suite.server.postMessage({ user_id: 'u-alice', channel_id: 'c-general', body: 'Sent from the phone' });
		const mid = posted.id;
		await row(page, mid).waitFor();
		await eventually(async () => (await markOf(page, mid)) === 'Отправлено', { what: 'the echo sent' });
		await suite.server.injectFrame({
			channel_id: 'c-general',
			frame: { type: 'read', channel_id: 'c-general', user_id: 'u-bob', last_read_seq: posted.seq }
		});
		await eventually(async () => (await markOf(page, mid)) === 'Прочитано', { what: 'the echo read' });
		assert.equal(await markOf(page, 'm-g3'), 'Прочитано');

		await row(page, 'm-g3').hover();
		await row(page, 'm-g3').getByTitle('Изменить').click();
		await row(page, 'm-g3').locator('textarea').fill('Stand-up at eleven');
		await row(page, 'm-g3').locator('textarea').press('Enter');
		await row(page, 'm-g3').getByText('(изменено)').waitFor();
		assert.match(await row(page, 'm-g3').locator('.body').textContent(), /Stand-up at eleven/);

		await row(page, 'm-g1').hover();
		await row(page, 'm-g1').getByTitle('Реакция 🎉').click();
		await row(page, 'm-g1').locator('.chip').waitFor();
		assert.equal(await row(page, 'm-g1').locator('.chip').textContent(), '🎉 1');

		page.once('dialog', (dialog) => void dialog.accept());
		await row(page, 'm-g3').hover();
		await row(page, 'm-g3').getByTitle('Удалить').click();
		await row(page, 'm-g3').getByText('Сообщение удалено').waitFor();
		await context.close();
	});
	it('hands the focus to the composer after a reply or a thread reply is asked for, so the typing lands there', async () => {
		const { context, page } = await openBrowserChat();
		const focused = () => page.evaluate(() => document.activeElement?.getAttribute('placeholder') ?? document.activeElement?.tagName);
		const toolbar = (id) => row(page, id).getByRole('toolbar');
		for (const { button, composer } of [
			{ button: 'Ответить', composer: page.locator('.chat-pane').getByPlaceholder('Сообщение…') },
			{ button: 'Ответить в треде', composer: page.getByPlaceholder('Ответить в треде') }
		]) {
			await row(page, 'm-g2').hover();
			await toolbar('m-g2').getByTitle(button, { exact: true }).click();
			await composer.waitFor();
			await eventually(async () => (await focused()) === (await composer.getAttribute('placeholder')), { what: `the focus after "${button}"` });
			await page.keyboard.type('ответ');
			assert.equal(await composer.inputValue(), 'ответ', button);
			// Nothing but the pointer holds the row's toolbar now.
			await page.mouse.move(1, 1);
			await toolbar('m-g2').waitFor({ state: 'detached' });
		}
		await context.close();
	});

	it('sends the typed text with an attachment through the server, and retries a failed send from its row', async () => {
		const { context, page } = await openBrowserChat();
		await page.locator('.composer input[type=file]:not([accept])').setInputFiles(NOTES);
		await page.locator('.composer').getByText('notes.txt').waitFor();
		const text = page.getByPlaceholder('Сообщение…');
		await text.fill('See the notes');
		await text.press('Enter');
		const sent = page.locator('.msg', { hasText: 'See the notes' });
		await sent.getByText('notes.txt').waitFor();
		await eventually(async () => (await sent.locator('.mark').getAttribute('aria-label')) === 'Отправлено', { what: 'the send echoed' });
		const [post] = requestsTo(suite.server, '/workspaces/w-acme/channels/c-general/messages').filter((r) => r.method === 'POST');
		assert.equal(JSON.parse(post.body).attachment_ids.length, 1);

		await suite.server.forceNext({ method: 'POST', path: '/workspaces/w-acme/channels/c-general/messages', status: 500, times: 100 });
		await text.fill('Second try');
		await text.press('Enter');
		const failed = page.locator('.msg.failed', { hasText: 'Second try' });
		await failed.getByText('Не отправлено').waitFor({ timeout: 20_000 });
		await suite.server.clearForced();
		await failed.getByRole('button', { name: 'Повторить' }).click();
		const retried = page.locator('.msg', { hasText: 'Second try' });
		await eventually(async () => (await retried.locator('.mark').getAttribute('aria-label')) === 'Отправлено', { what: 'the retry sent' });
		assert.equal(await page.locator('.msg.failed').count(), 0);
		await context.close();
	});
});
