import { afterEach, describe, expect, it, vi } from 'vitest';
import { appConfigReply, installFakeShell, jwt } from '../testing/fakeShell';

const USER = { id: 'u1', username: 'anna' };

// Each test is a new page: fresh session and shell modules, and with them a fresh Svelte
// runtime, which the testing library must share.
let unmount = () => {};
let screen: typeof import('@testing-library/svelte').screen;

async function renderFresh() {
	vi.resetModules();
	const library = await import('@testing-library/svelte');
	const { default: AppStart } = await import('./AppStart.svelte');
	const { boot } = await import('./boot');
	screen = library.screen;
	unmount = library.cleanup;
	return library.render(AppStart, { started: boot() });
}

afterEach(() => unmount());

describe('AppStart', () => {
	it('shows that nobody is signed in when nothing is stored', async () => {
		await renderFresh();
		expect(await screen.findByTestId('signed-out')).toHaveProperty('textContent', 'Вход не выполнен');
	});

	it('shows the boot tile while it restores a stored session, then the user', async () => {
		localStorage.setItem('quelt.auth', JSON.stringify({ token: jwt({ sid: 's' }), user: USER, refresh_token: 'r' }));
		const { container } = await renderFresh();
		expect(container.querySelector('main')?.getAttribute('aria-busy')).toBe('true');
		expect(await screen.findByTestId('signed-in')).toHaveProperty('textContent', '@anna');
		expect(container.querySelector('main')?.getAttribute('aria-busy')).toBe('false');
	});

	it('loads the shell configuration before restoring the session in the desktop shell', async () => {
		localStorage.setItem('quelt.auth', JSON.stringify({ token: jwt({ sid: 's' }), user: USER }));
		const shell = installFakeShell({ app_config: () => appConfigReply() });
		await renderFresh();
		await screen.findByTestId('signed-in');
		expect(shell.calls.map((c) => c.cmd)).toEqual(['app_config']);
	});

	it('logs a failed start and offers the signed-out screen without restoring', async () => {
		localStorage.setItem('quelt.auth', JSON.stringify({ token: jwt({ sid: 's' }), user: USER }));
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		installFakeShell({ app_config: () => Promise.reject('no config') });
		await renderFresh();
		await screen.findByTestId('signed-out');
		expect(error).toHaveBeenCalledWith('boot failed', expect.objectContaining({ message: 'no config' }));
	});

	it('returns to the signed-out screen when the session ends on its own', async () => {
		localStorage.setItem('quelt.auth', JSON.stringify({ token: jwt({ sid: 'mine' }), user: USER }));
		await renderFresh();
		await screen.findByTestId('signed-in');
		const { handleSessionRevoked } = await import('../session/authSession');
		handleSessionRevoked('mine');
		await screen.findByTestId('signed-out');
	});
});
