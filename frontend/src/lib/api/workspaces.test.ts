import { beforeEach, describe, expect, it, vi } from 'vitest';
import { appConfigReply, installFakeShell } from '../testing/fakeShell';

let made: number;
const revoked: string[] = [];

beforeEach(() => {
	made = 0;
	revoked.length = 0;
	vi.stubGlobal(
		'URL',
		Object.assign(URL, {
			createObjectURL: () => `blob:logo-${++made}`,
			revokeObjectURL: (url: string) => revoked.push(url)
		})
	);
});

async function freshWorkspaces(shell: boolean) {
	vi.resetModules();
	const requests: { method: string; path: string; headers: [string, string][] }[] = [];
	if (shell) {
		installFakeShell({
			app_config: () => appConfigReply(),
			rest_request: ({ request }) => {
				const r = request as (typeof requests)[number];
				requests.push(r);
				if (r.path.endsWith('/logo') && r.method === 'GET') {
					return r.path.includes('none') ? { status: 404, headers: [], body: '' } : { status: 200, headers: [], body: btoa('png') };
				}
				return { status: 204, headers: [], body: '' };
			}
		});
		await (await import('../shell/shellConfig')).loadShellConfig();
	}
	return { workspaces: await import('./workspaces'), requests };
}

describe('workspaceLogoSrc', () => {
	it('names the logo by its path on the server in a browser', async () => {
		const { workspaces } = await freshWorkspaces(false);
		expect(await workspaces.workspaceLogoSrc('w acme')).toBe('/workspaces/w%20acme/logo');
	});

	it('fetches the logo in a shell, without a token, into an object URL held per workspace', async () => {
		const { workspaces, requests } = await freshWorkspaces(true);
		expect(await workspaces.workspaceLogoSrc('w-acme')).toBe('blob:logo-1');
		expect(await workspaces.workspaceLogoSrc('w-acme')).toBe('blob:logo-1');
		expect(requests).toEqual([{ method: 'GET', path: '/workspaces/w-acme/logo', headers: [['x-quelt-client', 'native']], body: null }]);
		expect(await workspaces.workspaceLogoSrc('w-none')).toBeNull();
	});

	it('fetches a new logo after an upload and lets the old object URL go', async () => {
		const { workspaces, requests } = await freshWorkspaces(true);
		await workspaces.workspaceLogoSrc('w-acme');
		await workspaces.uploadWorkspaceLogo('t', 'w-acme', new Blob(['x'], { type: 'image/webp' }));
		expect(revoked).toEqual(['blob:logo-1']);
		expect(await workspaces.workspaceLogoSrc('w-acme')).toBe('blob:logo-2');
		expect(requests.map((r) => `${r.method} ${r.path}`)).toEqual([
			'GET /workspaces/w-acme/logo',
			'PUT /workspaces/w-acme/logo',
			'GET /workspaces/w-acme/logo'
		]);
	});
});
