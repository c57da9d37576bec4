// The chat pane behind the fake shell bridge, as the chat suites open it: the tests publish the
// engine's state themselves, so they can lay out any history against a real layout.
import { hostEmit, installFakeHost } from './fakeHost.mjs';
import { ALICE, openPage } from './support.mjs';

export const EMPTY_SNAPSHOT = { channels: [], messages: [], online_users: [], unread: {}, mentions: {} };
const START = Date.parse('2026-01-05T06:00:00Z');

/** Message `n` of c-general; six minutes apart, so every row heads its own group. */
export function message(n, extra = {}) {
	return {
		id: `m-${n}`,
		channel_id: 'c-general',
		author_id: 'u-bob',
		client_msg_id: `bob:${n}`,
		seq: n,
		body: `Message number ${n}`,
		status: 'sent',
		created_at: new Date(START + n * 360_000).toISOString(),
		edited_at: null,
		deleted_at: null,
		reply_to: null,
		forwarded_from: null,
		attachments: [],
		sticker_id: null,
		...extra
	};
}

export const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => message(from + i));

async function login(suite, { native }) {
	const reply = await fetch(`${suite.server.url}/auth/login`, {
		method: 'POST',
		headers: { 'content-type': 'application/json', ...(native ? { 'x-quelt-client': 'native' } : {}) },
		body: JSON.stringify({ email: ALICE.email, password: ALICE.password, device: { platform: native ? 'windows' : 'web' } })
	});
	return reply.json();
}

/**
 * The messenger behind the fake host, open on c-general (or the `address` given); `place` holds
 * other stored keys ("quelt.<key>") to open elsewhere, `openChat` the chat that then shows.
 */
export async function openShellChat(suite, { commands = {}, address = '/', place = {}, openChat = 'c-general' } = {}) {
	const { context, page, consoleLines } = await openPage(suite.browser);
	await page.setViewportSize({ width: 1000, height: 640 });
	const calls = await installFakeHost(context, suite.server.url, commands);
	const auth = await login(suite, { native: true });
	await page.goto(`${suite.server.url}/version.json`);
	await page.evaluate(
		({ session, stored }) => {
			localStorage.setItem('quelt.auth', JSON.stringify(session));
			for (const [key, value] of Object.entries(stored)) localStorage.setItem(`quelt.${key}`, value);
		},
		{ session: { token: auth.token, user: auth.user, refresh_token: auth.refresh_token }, stored: { ws: 'w-acme', channel: 'c-general', ...place } }
	);
	await page.goto(suite.server.url + address);
	await page.locator(`.chat-pane[data-chat-id="${openChat}"]`).waitFor();
	const publish = (messages, extra = {}) => hostEmit(page, 'engine://state', { ...EMPTY_SNAPSHOT, messages, ...extra });
	return { context, page, calls, consoleLines, publish };
}

export const feed = (page) => page.locator('.feed');
export const row = (page, id) => page.locator(`.msg[data-mid="${id}"]`);
export const metrics = (page) =>
	feed(page).evaluate((el) => ({ top: el.scrollTop, bottom: el.scrollHeight - el.clientHeight, height: el.clientHeight }));

