import { get } from 'svelte/store';
import { describe, expect, it, vi } from 'vitest';
import { appConfigReply, installFakeShell } from '../testing/fakeShell';

// Module state (the once flag, the transport) lives for the page: every test gets a fresh page.
async function freshModules() {
	vi.resetModules();
	const config = await import('./shellConfig');
	const transport = await import('../http/transport');
	return { ...config, ...transport };
}

function okFetch() {
	const fetchMock = vi.fn(async (_path: string, _init?: RequestInit) => new Response('{}'));
	vi.stubGlobal('fetch', fetchMock);
	return fetchMock;
}

describe('loadShellConfig in a browser', () => {
	it('resolves at once and leaves server calls on the page own fetch, unmarked', async () => {
		const m = await freshModules();
		const fetchMock = okFetch();
		await m.loadShellConfig();
		expect(m.usesNativeRest()).toBe(false);
		expect(m.shellPlatform()).toBeNull();
		const init = { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{}' };
		await m.apiFetch('/auth/login', init);
		expect(fetchMock).toHaveBeenCalledWith('/auth/login', init);
		expect(new Headers(fetchMock.mock.calls[0][1]?.headers).has('x-quelt-client')).toBe(false);
		expect(get(m.runningVersion)).toBe('0.2.0');
	});
});

describe('loadShellConfig in the desktop shell', () => {
	it('fills the stores from app_config and sends every call through rest_request', async () => {
		const shell = installFakeShell({
			app_config: () => appConfigReply({ server_url_editable: false, version: '0.3.1' }),
			rest_request: () => ({ status: 200, headers: [], body: '' })
		});
		const m = await freshModules();
		await m.loadShellConfig();
		expect(get(m.serverConfig)).toEqual({ url: 'https://chat.example.test', editable: false });
		expect(get(m.updaterConfig)).toEqual({ updater: 'plugin', version: '0.3.1' });
		expect(get(m.runningVersion)).toBe('0.3.1');
		expect(m.shellPlatform()).toBe('windows');
		expect(m.usesNativeRest()).toBe(true);

		await m.apiFetch('/users/me', { headers: { authorization: 'Bearer t' } });
		const request = shell.calls.find((c) => c.cmd === 'rest_request')?.args.request;
		expect(request).toMatchObject({
			method: 'GET',
			path: '/users/me',
			headers: [
				['authorization', 'Bearer t'],
				['x-quelt-client', 'native']
			]
		});
	});

	it('does its work once, even when called again while the first call runs', async () => {
		let answer: (value: unknown) => void = () => {};
		const shell = installFakeShell({ app_config: () => new Promise((resolve) => (answer = resolve)) });
		const m = await freshModules();
		const first = m.loadShellConfig();
		await expect(m.loadShellConfig()).resolves.toBeUndefined();
		await vi.waitFor(() => expect(shell.calls).toHaveLength(1));
		answer(appConfigReply());
		await first;
		await m.loadShellConfig();
		expect(shell.calls).toHaveLength(1);
	});

	it('sends a sign-in made before app_config answers through the host, describing the shell device', async () => {
		const fetchMock = okFetch();
		let answer: (value: unknown) => void = () => {};
		const shell = installFakeShell({
			app_config: () => new Promise((resolve) => (answer = resolve)),
			rest_request: () => ({ status: 200, headers: [], body: btoa('{"token":"t","refresh_token":"r","user":{"id":"u-1"}}') })
		});
		const m = await freshModules();
		const { login } = await import('../api/account');
		const loaded = m.loadShellConfig();
		const signedIn = login('alice@example.test', 'pw');
		await vi.waitFor(() => expect(shell.calls.map((c) => c.cmd)).toEqual(['app_config']));
		answer(appConfigReply());
		await loaded;
		await expect(signedIn).resolves.toMatchObject({ token: 't' });
		expect(fetchMock).not.toHaveBeenCalled();
		const request = shell.calls.find((c) => c.cmd === 'rest_request')?.args.request as { path: string; body: string };
		expect(request.path).toBe('/auth/login');
		expect(JSON.parse(atob(request.body)).device).toMatchObject({ platform: 'windows', device_name: 'DESK-1' });
	});

	it('rejects with the host error when app_config fails and keeps the initial values', async () => {
		installFakeShell({ app_config: () => Promise.reject('config unavailable') });
		const m = await freshModules();
		await expect(m.loadShellConfig()).rejects.toThrow('config unavailable');
		expect(get(m.serverConfig)).toEqual({ url: '', editable: false });
		expect(get(m.updaterConfig)).toEqual({ updater: null, version: '' });
		expect(get(m.runningVersion)).toBe('0.2.0');
		expect(m.usesNativeRest()).toBe(true);
	});
});

describe('changeServerUrl', () => {
	it('stores what the host accepted and keeps the editable flag', async () => {
		installFakeShell({
			app_config: () => appConfigReply(),
			set_server_url: ({ url }) => `http://${url}`
		});
		const m = await freshModules();
		await m.loadShellConfig();
		await expect(m.changeServerUrl('chat.local')).resolves.toBe('http://chat.local');
		expect(get(m.serverConfig)).toEqual({ url: 'http://chat.local', editable: true });
	});

	it('rejects with the host text and changes nothing', async () => {
		installFakeShell({
			app_config: () => appConfigReply(),
			set_server_url: () => Promise.reject('Поддерживаются только http:// и https://')
		});
		const m = await freshModules();
		await m.loadShellConfig();
		await expect(m.changeServerUrl('ftp://x')).rejects.toThrow('Поддерживаются только http:// и https://');
		expect(get(m.serverConfig).url).toBe('https://chat.example.test');
	});
});
