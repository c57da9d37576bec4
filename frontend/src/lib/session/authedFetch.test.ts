import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ALICE, reachThroughShell, useFakeServer } from '../testing/fakeServer';

const suite = useFakeServer();

type Api = (typeof import('../api/serverApi'))['ServerApi'];
type Session = typeof import('./authSession');

let api: Api;
let session: Session;
let token: string;

// A new page in the desktop shell, signed in as Alice; the request log starts empty.
beforeEach(async () => {
	vi.resetModules();
	reachThroughShell(suite.server);
	await (await import('../shell/shellConfig')).loadShellConfig();
	api = (await import('../api/serverApi')).ServerApi;
	session = await import('./authSession');
	const auth = await api.login(ALICE.email, ALICE.password);
	session.adoptSession(auth);
	token = auth.token;
	await suite.server.clearRequests();
});

async function sent() {
	return (await suite.server.requests()).map((r) => [r.method, r.path, r.headers.authorization]);
}

const expireToken = () => suite.server.expireSession(session.currentSessionId()!);

describe('authedFetch', () => {
	it('answers a refused token with one renewal and one resend with the new token', async () => {
		await expireToken();
		expect(await api.getMe(token)).toMatchObject({ username: 'alice' });
		const renewed = await session.getValidToken();
		expect(renewed).not.toBe(token);
		expect(await sent()).toEqual([
			['GET', '/users/me', `Bearer ${token}`],
			['POST', '/auth/refresh', undefined],
			['GET', '/users/me', `Bearer ${renewed}`]
		]);
	});

	it('returns the second 401 as it is, without a third send', async () => {
		await suite.server.forceNext({ path: '/users/me', status: 401, times: 2 });
		await expect(api.getMe(token)).rejects.toThrow('401: {"error":"unauthorized"}');
		expect((await sent()).map(([method, path]) => `${method} ${path}`)).toEqual([
			'GET /users/me',
			'POST /auth/refresh',
			'GET /users/me'
		]);
	});

	it('sends a call without authorization once, and renews nothing, on a 401', async () => {
		await suite.server.forceNext({ path: '/auth/username-available', status: 401 });
		await expect(api.usernameAvailable('dan')).rejects.toThrow(/^401: /);
		expect(await sent()).toEqual([['GET', '/auth/username-available?username=dan', undefined]]);
	});

	it('gives the first 401 when the renewal is refused, and the session ends', async () => {
		const ended = vi.fn();
		session.onSessionExpired(ended);
		await expireToken();
		await suite.server.forceNext({ path: '/auth/refresh', status: 403 });
		await expect(api.getMe(token)).rejects.toThrow(/^401: .*unauthorized/);
		expect((await sent()).map(([, path]) => path)).toEqual(['/users/me', '/auth/refresh']);
		expect(ended).toHaveBeenCalledTimes(1);
		expect(await session.getValidToken()).toBeNull();
	});

	it('lets calls refused at the same time share one renewal, each resent once', async () => {
		await expireToken();
		await Promise.all([api.getMe(token), api.listWorkspaces(token), api.listDms(token)]);
		const paths = (await sent()).map(([, path]) => path);
		expect(paths.filter((path) => path === '/auth/refresh')).toHaveLength(1);
		expect(paths.filter((path) => path !== '/auth/refresh').sort()).toEqual(
			['/dms', '/dms', '/users/me', '/users/me', '/workspaces', '/workspaces']
		);
	});

	it('marks every call for the server as coming from a native shell', async () => {
		await api.getMe(token);
		const [request] = await suite.server.requests();
		expect(request.headers['x-quelt-client']).toBe('native');
	});
});
