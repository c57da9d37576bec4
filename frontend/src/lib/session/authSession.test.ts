import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { appConfigReply, installFakeShell, jwt } from '../testing/fakeShell';

const NOW = Date.UTC(2026, 0, 15, 12, 0, 0);
const USER = { id: 'u1', username: 'anna', first_name: 'Анна', last_name: 'К' };

const tokenExpiringIn = (ms: number, sid = 'this-session') => jwt({ exp: (NOW + ms) / 1000, sid });

interface ServerCall {
	path: string;
	init: RequestInit;
	body: Record<string, unknown> | null;
}

/** A browser-mode server whose answers to /auth/refresh the test sets. */
function fakeServer() {
	const calls: ServerCall[] = [];
	let answer: () => Response | Promise<Response> = () => new Response('', { status: 500 });
	vi.stubGlobal(
		'fetch',
		vi.fn(async (path: string, init: RequestInit = {}) => {
			calls.push({ path, init, body: typeof init.body === 'string' ? JSON.parse(init.body) : null });
			return answer();
		})
	);
	return {
		calls,
		refreshes: () => calls.filter((c) => c.path === '/auth/refresh'),
		answerWith(next: () => Response | Promise<Response>) {
			answer = next;
		},
		renewTo(token: string, extra: Record<string, unknown> = {}) {
			answer = () => Response.json({ token, user: USER, refresh_token: 'r2', ...extra });
		}
	};
}

async function freshSession() {
	vi.resetModules();
	return import('./authSession');
}

function store(session: Record<string, unknown>) {
	localStorage.setItem('quelt.auth', JSON.stringify(session));
}

beforeEach(() => {
	vi.useFakeTimers({ now: NOW });
});

afterEach(() => {
	vi.useRealTimers();
});

describe('timed renewal', () => {
	it('renews a token 60 s before its exp and re-arms from the new one', async () => {
		const server = fakeServer();
		const s = await freshSession();
		const tokens: string[] = [];
		s.onTokenChanged((token) => tokens.push(token));
		s.adoptSession({ token: tokenExpiringIn(10 * 60_000), user: USER, refresh_token: 'r1' });
		const renewed = tokenExpiringIn(30 * 60_000);
		server.renewTo(renewed);

		await vi.advanceTimersByTimeAsync(9 * 60_000 - 1);
		expect(server.refreshes()).toHaveLength(0);
		await vi.advanceTimersByTimeAsync(1);
		expect(server.refreshes()).toHaveLength(1);
		expect(tokens.at(-1)).toBe(renewed);
		expect(JSON.parse(localStorage.getItem('quelt.auth')!)).toEqual({ token: renewed, user: USER, refresh_token: 'r2' });

		// The next renewal follows the new token's exp, not a fixed period.
		server.renewTo(tokenExpiringIn(60 * 60_000));
		await vi.advanceTimersByTimeAsync(20 * 60_000 - 1);
		expect(server.refreshes()).toHaveLength(1);
		await vi.advanceTimersByTimeAsync(1);
		expect(server.refreshes()).toHaveLength(2);
	});

	it('takes expires_in when the token has no exp', async () => {
		const server = fakeServer();
		const s = await freshSession();
		s.adoptSession({ token: jwt({ sid: 'x' }), user: USER, expires_in: 3600 });
		server.renewTo(jwt({ sid: 'x' }));
		await vi.advanceTimersByTimeAsync(3600_000 - 60_000 - 1);
		expect(server.refreshes()).toHaveLength(0);
		await vi.advanceTimersByTimeAsync(1);
		expect(server.refreshes()).toHaveLength(1);
	});

	it('renews a restored token that has expired one second after restoring it', async () => {
		const server = fakeServer();
		store({ token: tokenExpiringIn(-5 * 60_000), user: USER, refresh_token: 'r1' });
		const s = await freshSession();
		const tokens: string[] = [];
		s.onTokenChanged((token) => tokens.push(token));
		expect(s.restoreSession()).toEqual({ token: tokenExpiringIn(-5 * 60_000), user: USER, refresh_token: 'r1' });
		expect(tokens).toEqual([]);
		server.renewTo(tokenExpiringIn(60 * 60_000));
		await vi.advanceTimersByTimeAsync(999);
		expect(server.refreshes()).toHaveLength(0);
		await vi.advanceTimersByTimeAsync(1);
		expect(server.refreshes()).toHaveLength(1);
		expect(tokens).toHaveLength(1);
	});

	it('never renews a token of unknown expiry on a timer, and hands it out as valid', async () => {
		const server = fakeServer();
		store({ token: jwt({ sid: 'x' }), user: USER, refresh_token: null });
		const s = await freshSession();
		s.restoreSession();
		await vi.advanceTimersByTimeAsync(24 * 3600_000);
		expect(await s.getValidToken()).toBe(jwt({ sid: 'x' }));
		s.adoptSession({ token: 'opaque', user: USER });
		await vi.advanceTimersByTimeAsync(24 * 3600_000);
		expect(await s.getValidToken()).toBe('opaque');
		expect(server.refreshes()).toHaveLength(0);
	});

	it('keeps the session after a 503 and tries again 30 s later', async () => {
		const server = fakeServer();
		const s = await freshSession();
		const expired = vi.fn();
		s.onSessionExpired(expired);
		const token = tokenExpiringIn(2 * 60_000);
		s.adoptSession({ token, user: USER, refresh_token: 'r1' });
		server.answerWith(() => new Response('busy', { status: 503 }));

		await vi.advanceTimersByTimeAsync(60_000);
		expect(server.refreshes()).toHaveLength(1);
		expect(localStorage.getItem('quelt.auth')).not.toBeNull();
		await vi.advanceTimersByTimeAsync(30_000 - 1);
		expect(server.refreshes()).toHaveLength(1);
		await vi.advanceTimersByTimeAsync(1);
		expect(server.refreshes()).toHaveLength(2);
		expect(expired).not.toHaveBeenCalled();
	});

	it('also retries after a network failure', async () => {
		const server = fakeServer();
		const s = await freshSession();
		s.adoptSession({ token: tokenExpiringIn(60_000), user: USER });
		server.answerWith(() => Promise.reject(new TypeError('Failed to fetch')));
		await vi.advanceTimersByTimeAsync(1000);
		await vi.advanceTimersByTimeAsync(30_000);
		expect(server.refreshes()).toHaveLength(2);
	});
});

describe('on-demand renewal', () => {
	it('serves a fresh token without asking the server', async () => {
		const server = fakeServer();
		const s = await freshSession();
		expect(await s.getValidToken()).toBeNull();
		s.adoptSession({ token: tokenExpiringIn(10 * 60_000), user: USER });
		expect(await s.getValidToken()).toBe(tokenExpiringIn(10 * 60_000));
		expect(server.calls).toHaveLength(0);
	});

	it('renews inside the last minute and waits for it', async () => {
		const server = fakeServer();
		const s = await freshSession();
		s.adoptSession({ token: tokenExpiringIn(10 * 60_000), user: USER });
		vi.setSystemTime(NOW + 10 * 60_000 - 30_000);
		const renewed = tokenExpiringIn(70 * 60_000);
		server.renewTo(renewed);
		expect(await s.getValidToken()).toBe(renewed);
		expect(server.refreshes()).toHaveLength(1);
	});

	it('sends one refresh for ten callers that need a new token at once', async () => {
		const server = fakeServer();
		const s = await freshSession();
		s.adoptSession({ token: tokenExpiringIn(30_000), user: USER });
		const renewed = tokenExpiringIn(60 * 60_000);
		server.answerWith(async () => {
			await new Promise((resolve) => setTimeout(resolve, 50));
			return Response.json({ token: renewed, user: USER });
		});
		const callers = Array.from({ length: 10 }, () => s.getValidToken());
		await vi.advanceTimersByTimeAsync(50);
		expect(await Promise.all(callers)).toEqual(Array(10).fill(renewed));
		expect(server.refreshes()).toHaveLength(1);
	});

	it('keeps the old token when the renewal fails for another reason than a refusal', async () => {
		const server = fakeServer();
		const s = await freshSession();
		const old = tokenExpiringIn(10_000);
		s.adoptSession({ token: old, user: USER });
		server.answerWith(() => new Response('down', { status: 502 }));
		await expect(s.refreshNow()).rejects.toThrow('502: down');
		expect(await s.getValidToken()).toBe(old);
	});

	it('rejects a 2xx reply that carries no token and keeps the session', async () => {
		const server = fakeServer();
		const s = await freshSession();
		const old = tokenExpiringIn(10_000);
		s.adoptSession({ token: old, user: USER });
		server.answerWith(() => Response.json({ user: USER }));
		await expect(s.refreshNow()).rejects.toThrow('token refresh: the reply carries no token');
		expect(JSON.parse(localStorage.getItem('quelt.auth')!).token).toBe(old);
	});
});

describe('the end of a session', () => {
	it.each([401, 403])('ends on a %i refresh and tells every waiting caller', async (status) => {
		const server = fakeServer();
		const s = await freshSession();
		const expired = vi.fn();
		s.onSessionExpired(expired);
		s.adoptSession({ token: tokenExpiringIn(10_000), user: USER });
		server.answerWith(() => new Response('no', { status }));
		const callers = [s.getValidToken(), s.getValidToken()];
		for (const caller of callers) await expect(caller).rejects.toMatchObject({ name: 'SessionExpired', message: 'session expired' });
		expect(server.refreshes()).toHaveLength(1);
		expect(expired).toHaveBeenCalledTimes(1);
		expect(localStorage.getItem('quelt.auth')).toBeNull();
		expect(await s.getValidToken()).toBeNull();
		await vi.advanceTimersByTimeAsync(3600_000);
		expect(server.refreshes()).toHaveLength(1);
	});

	it('refuses to refresh with no session', async () => {
		fakeServer();
		const s = await freshSession();
		await expect(s.refreshNow()).rejects.toBeInstanceOf(s.SessionExpired);
	});

	it('signs out when this session is revoked, without calling the server', async () => {
		const server = fakeServer();
		const s = await freshSession();
		const expired = vi.fn();
		const others = vi.fn();
		s.onSessionExpired(expired);
		s.onOtherSessionRevoked(others);
		s.adoptSession({ token: tokenExpiringIn(10 * 60_000, 'mine'), user: USER });
		expect(s.currentSessionId()).toBe('mine');

		s.handleSessionRevoked('elsewhere');
		expect(others).toHaveBeenCalledWith('elsewhere');
		expect(expired).not.toHaveBeenCalled();

		s.handleSessionRevoked('mine');
		expect(expired).toHaveBeenCalledTimes(1);
		expect(others).toHaveBeenCalledTimes(1);
		expect(localStorage.getItem('quelt.auth')).toBeNull();
		await s.signOut();
		expect(server.calls).toHaveLength(0);
	});

	it.each<[string, (s: typeof import('./authSession'), listener: (value?: unknown) => void) => () => void, (s: typeof import('./authSession')) => void]>([
		['other-session revocations', (s, l) => s.onOtherSessionRevoked(l), (s) => s.handleSessionRevoked('elsewhere')],
		['new tokens', (s, l) => s.onTokenChanged(l), (s) => s.adoptSession({ token: 't', user: USER })],
		[
			'ends of the session',
			(s, l) => s.onSessionExpired(l),
			(s) => {
				s.adoptSession({ token: jwt({ sid: 'mine' }), user: USER });
				s.handleSessionRevoked('mine');
			}
		]
	])('tells every listener of %s until it unregisters', async (_name, listen, happen) => {
		const s = await freshSession();
		const [first, second] = [vi.fn(), vi.fn()];
		const stopFirst = listen(s, first);
		listen(s, second);
		happen(s);
		stopFirst();
		happen(s);
		expect(first).toHaveBeenCalledTimes(1);
		expect(second).toHaveBeenCalledTimes(2);
	});

	it('signs out locally at once even when the server is unreachable', async () => {
		const server = fakeServer();
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		server.answerWith(() => Promise.reject(new TypeError('Failed to fetch')));
		const s = await freshSession();
		s.adoptSession({ token: tokenExpiringIn(10 * 60_000), user: USER, refresh_token: 'r1' });
		const done = s.signOut();
		expect(localStorage.getItem('quelt.auth')).toBeNull();
		await done;
		expect(server.calls.map((c) => [c.path, c.init.method, c.init.body])).toEqual([['/auth/logout', 'POST', undefined]]);
		expect(warn).toHaveBeenCalledWith('sign-out did not reach the server', expect.any(TypeError));
	});

	it('does not revive a session signed out while its renewal was under way', async () => {
		const server = fakeServer();
		const s = await freshSession();
		s.adoptSession({ token: tokenExpiringIn(10_000), user: USER });
		let reply: (response: Response) => void = () => {};
		const held = new Promise<Response>((resolve) => (reply = resolve));
		server.answerWith(() => (server.calls.at(-1)?.path === '/auth/refresh' ? held : new Response(null, { status: 204 })));
		const renewal = s.refreshNow();
		await vi.advanceTimersByTimeAsync(0);
		await s.signOut();
		reply(Response.json({ token: tokenExpiringIn(60 * 60_000), user: USER }));
		await expect(renewal).rejects.toBeInstanceOf(s.SessionExpired);
		expect(localStorage.getItem('quelt.auth')).toBeNull();
		expect(await s.getValidToken()).toBeNull();
	});

	it('lets a refusal for an old session leave a newer sign-in alone', async () => {
		const server = fakeServer();
		const s = await freshSession();
		const expired = vi.fn();
		s.onSessionExpired(expired);
		s.adoptSession({ token: tokenExpiringIn(10_000), user: USER });
		let reply: (response: Response) => void = () => {};
		server.answerWith(() => new Promise((resolve) => (reply = resolve)));
		const renewal = s.refreshNow();
		await vi.advanceTimersByTimeAsync(0);
		const fresh = tokenExpiringIn(60 * 60_000);
		s.adoptSession({ token: fresh, user: USER });
		reply(new Response('', { status: 401 }));
		await renewal;
		expect(expired).not.toHaveBeenCalled();
		expect(await s.getValidToken()).toBe(fresh);
	});
});

describe('restoring', () => {
	it.each([
		['nothing stored', null],
		['text that is not JSON', '{oops'],
		['a record without a token', JSON.stringify({ user: USER })],
		['a record without a user', JSON.stringify({ token: 't' })]
	])('gives no session for %s', async (_name, stored) => {
		if (stored !== null) localStorage.setItem('quelt.auth', stored);
		const s = await freshSession();
		expect(s.restoreSession()).toBeNull();
		expect(s.hasStoredSession()).toBe(stored !== null);
		expect(localStorage.getItem('quelt.auth')).toBe(stored);
	});

	it('fills a missing refresh token with null', async () => {
		store({ token: 't', user: USER });
		const s = await freshSession();
		expect(s.restoreSession()).toEqual({ token: 't', user: USER, refresh_token: null });
	});
});

describe('request bodies by run mode', () => {
	it('sends only the device in a browser', async () => {
		const server = fakeServer();
		const s = await freshSession();
		s.adoptSession({ token: tokenExpiringIn(10_000), user: USER, refresh_token: 'r1' });
		server.renewTo(tokenExpiringIn(60 * 60_000));
		await s.refreshNow();
		const [refresh] = server.refreshes();
		expect(refresh.init.method).toBe('POST');
		expect(new Headers(refresh.init.headers).get('content-type')).toBe('application/json');
		expect(Object.keys(refresh.body!)).toEqual(['device']);
		expect(refresh.body!.device).toMatchObject({ platform: 'web' });
		await s.signOut();
		expect(server.calls.at(-1)?.init).toEqual({ method: 'POST' });
	});

	it('sends the refresh token, null when none was issued, through the host in a shell', async () => {
		const sent: Record<string, unknown>[] = [];
		installFakeShell({
			app_config: () => appConfigReply(),
			rest_request: ({ request }) => {
				const r = request as { path: string; body: string };
				sent.push({ ...r, json: JSON.parse(atob(r.body)) });
				return r.path === '/auth/refresh'
					? { status: 200, headers: [], body: btoa(JSON.stringify({ token: 'next', user: { id: 'u1' } })) }
					: { status: 204, headers: [], body: '' };
			}
		});
		vi.resetModules();
		await (await import('../shell/shellConfig')).loadShellConfig();
		const s = await import('./authSession');
		s.adoptSession({ token: tokenExpiringIn(10_000), user: USER });
		await s.refreshNow();
		await s.signOut();
		expect(sent.map((r) => [r.path, r.json])).toEqual([
			['/auth/refresh', { refresh_token: null, device: expect.objectContaining({ platform: 'windows' }) }],
			['/auth/logout', { refresh_token: null }]
		]);
		expect(sent[1].headers).toEqual([
			['content-type', 'application/json'],
			['x-quelt-client', 'native']
		]);
	});
});
