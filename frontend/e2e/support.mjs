// What the end-to-end suites share: Debian's Chromium through playwright-core (never a
// downloaded browser), the fake messenger server serving the built front end, and pages that
// record every content-security-policy violation and console line.
import { chromium } from 'playwright-core';
import { fileURLToPath } from 'node:url';
import { after, before, beforeEach } from 'node:test';
import { startFakeServer } from '../../testing/fake-server/src/index.js';

export const BUILD_DIR = fileURLToPath(new URL('../build', import.meta.url));
export const ALICE = { email: 'alice@example.test', password: 'alice-password', username: 'alice' };

/** `extraArgs`: more Chromium switches, e.g. a fake capture device. */
export function launchBrowser(extraArgs = []) {
	return chromium.launch({
		executablePath: '/usr/bin/chromium',
		args: [
			'--no-sandbox',
			'--disable-gpu',
			'--disable-quic',
			'--no-first-run',
			'--disable-background-networking',
			'--disable-component-update',
			'--disable-sync',
			// A page fulfilled by route interception has no address of its own; Chromium counts it as
			// public and would refuse its sockets to the loopback server.
			'--disable-features=LocalNetworkAccessChecks',
			// Nothing but the loopback server may be reached.
			'--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
			...extraArgs
		]
	});
}

/** The fake server with the built front end at its origin; tokens live 62 s, so the page renews them 2 s after adopting one. */
export function startServer() {
	return startFakeServer({ port: 0, staticDir: BUILD_DIR, tokenLifetime: 62 });
}

/**
 * A fresh browser profile's page that records CSP violations and console output; `contextOptions`
 * are Playwright's (a viewport, a touch screen).
 */
export async function openPage(browser, { initScripts = [], contextOptions = {} } = {}) {
	const context = await browser.newContext(contextOptions);
	await context.addInitScript(() => {
		window.__cspViolations = [];
		document.addEventListener('securitypolicyviolation', (e) => {
			window.__cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`);
		});
	});
	for (const script of initScripts) await context.addInitScript(script);
	const page = await context.newPage();
	const consoleLines = [];
	page.on('console', (message) => consoleLines.push(`${message.type()}: ${message.text()}`));
	page.on('pageerror', (error) => consoleLines.push(`pageerror: ${error.message}`));
	return { context, page, consoleLines };
}

export const cspViolations = (page) => page.evaluate(() => window.__cspViolations);

/** Whether the element has the page's focus. */
export const isFocused = (locator) => locator.evaluate((element) => document.activeElement === element);

/** Polls `probe` until it gives a truthy value. */
export async function eventually(probe, { timeout = 10_000, what = 'condition' } = {}) {
	const deadline = Date.now() + timeout;
	for (;;) {
		const value = await probe();
		if (value) return value;
		if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
		await new Promise((resolve) => setTimeout(resolve, 100));
	}
}

export const claimsOf = (token) => JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'));

/** An unsigned token that expired an hour ago; only its exp matters to the page. */
export function expiredToken(sid) {
	const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
	return `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ sid, exp: Math.floor(Date.now() / 1000) - 3600 })}.c2ln`;
}

export const storedSession = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('quelt.auth') ?? 'null'));

export function requestsTo(server, path) {
	return server.requests().filter((entry) => entry.path === path);
}

/** A suite's browser and fake server: started once, the server reset before each test. */
export function useSuite({ browserArgs = [] } = {}) {
	const suite = { browser: null, server: null };
	before(async () => {
		suite.browser = await launchBrowser(browserArgs);
		suite.server = await startServer();
	});
	after(async () => {
		await suite.browser?.close();
		await suite.server?.close();
	});
	beforeEach(() => suite.server.reset());
	return suite;
}

/** The text of the first element matching `selector` in the order its characters are laid out, left to right. */
export const visualText = (page, selector) =>
	page.evaluate((s) => {
		const root = document.querySelector(s);
		if (!root) return null;
		const placed = [];
		const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
		for (let node = walker.nextNode(); node; node = walker.nextNode()) {
			for (let i = 0; i < node.data.length; i++) {
				const range = document.createRange();
				range.setStart(node, i);
				range.setEnd(node, i + 1);
				const box = range.getBoundingClientRect();
				if (box.width > 0) placed.push({ character: node.data[i], x: box.left });
			}
		}
		return placed
			.sort((a, b) => a.x - b.x)
			.map((p) => p.character)
			.join('');
	}, selector);
