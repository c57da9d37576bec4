// The message list in Chromium behind the fake shell bridge, on the built front end (run
// `npm run build` first): the time from publishing a channel of 2,000 messages to the painted
// list, and from one more message on top of those 2,000 to its painted row. A reference in the
// same run puts 2,000 plain rows of the same text into the page, so the figures can be read
// against this machine's speed.
import { installFakeHost } from '../e2e/fakeHost.mjs';
import { ALICE, launchBrowser, openPage, startServer } from '../e2e/support.mjs';

const COUNT = 2000;
const ROUNDS = 5;
const START = Date.parse('2026-01-05T06:00:00Z');

function message(n) {
	return {
		id: `m-${n}`,
		channel_id: 'c-general',
		author_id: n % 3 === 0 ? 'u-alice' : 'u-bob',
		client_msg_id: `bench:${n}`,
		seq: n,
		body: `Message number ${n} with **some** _markup_ and a link https://example.test/${n}`,
		status: 'sent',
		created_at: new Date(START + n * 90_000).toISOString(),
		edited_at: null,
		deleted_at: null,
		reply_to: null,
		forwarded_from: null,
		attachments: [],
		sticker_id: null
	};
}

const snapshot = (messages) => ({ channels: [], messages, online_users: [], unread: {}, mentions: {} });

// In the page: publish, then wait for the row and the frame that paints it.
function timeToRow([payload, mid]) {
	return new Promise((resolve) => {
		const t0 = performance.now();
		window.__queltFakeHostEmit('engine://state', payload);
		const check = () => {
			if (document.querySelector(`.msg[data-mid="${mid}"]`)) requestAnimationFrame(() => resolve(performance.now() - t0));
			else requestAnimationFrame(check);
		};
		queueMicrotask(check);
	});
}

function plainRows(count) {
	return new Promise((resolve) => {
		const t0 = performance.now();
		const host = document.createElement('div');
		for (let n = 1; n <= count; n++) {
			const row = document.createElement('div');
			row.textContent = `Message number ${n} with some markup and a link https://example.test/${n}`;
			host.append(row);
		}
		document.body.append(host);
		requestAnimationFrame(() => {
			const took = performance.now() - t0;
			host.remove();
			resolve(took);
		});
	});
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const browser = await launchBrowser();
const server = await startServer();
try {
	const open = [];
	const frame = [];
	const reference = [];
	const all = Array.from({ length: COUNT }, (_, i) => message(i + 1));
	for (let round = 0; round < ROUNDS; round++) {
		const { context, page } = await openPage(browser);
		await page.setViewportSize({ width: 1200, height: 800 });
		await installFakeHost(context, server.url);
		const auth = await (
			await fetch(`${server.url}/auth/login`, {
				method: 'POST',
				headers: { 'content-type': 'application/json', 'x-quelt-client': 'native' },
				body: JSON.stringify({ email: ALICE.email, password: ALICE.password, device: { platform: 'windows' } })
			})
		).json();
		await page.goto(`${server.url}/version.json`);
		await page.evaluate((session) => localStorage.setItem('quelt.auth', JSON.stringify(session)), {
			token: auth.token,
			user: auth.user,
			refresh_token: auth.refresh_token
		});
		await page.goto(server.url);
		await page.locator('.chat-pane[data-chat-id="c-general"]').waitFor();
		await page.waitForTimeout(300);
		reference.push(await page.evaluate(plainRows, COUNT));
		open.push(await page.evaluate(timeToRow, [snapshot(all), `m-${COUNT}`]));
		await page.waitForTimeout(200);
		frame.push(await page.evaluate(timeToRow, [snapshot([...all, message(COUNT + 1)]), `m-${COUNT + 1}`]));
		await context.close();
	}
	const ms = (value) => `${value.toFixed(1)} ms`;
	console.log(`plain rows (reference)            ${ms(median(reference))}`);
	console.log(`open a channel of ${COUNT}          ${ms(median(open))}  (${(median(open) / median(reference)).toFixed(1)}× reference; goal < 100 ms)`);
	console.log(`one new message on ${COUNT}        ${ms(median(frame))}  (${(median(frame) / median(reference)).toFixed(2)}× reference; goal < 16 ms)`);
} finally {
	await browser.close();
	await server.close();
}
