import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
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

// The first import of the page transforms its whole module graph (the messenger and all under
// it), which takes seconds on a busy machine. Paid once here, under the hook's own limit, each
// case's limit times only the case: renderFresh's imports then evaluate what is transformed.
beforeAll(async () => {
	await Promise.all([
		import('@testing-library/svelte'),
		import('./AppStart.svelte'),
		import('./boot'),
		// Loaded apart from the first screen's modules.
		import('../signin/SignIn.svelte'),
		import('../messenger/laterViews')
	]);
}, 120_000);

afterEach(() => {
	vi.useRealTimers();
	unmount();
	vi.doUnmock('../signin/SignIn.svelte');
});

describe('AppStart', () => {
	it('shows the sign-in screen when nothing is stored', async () => {
		await renderFresh();
		await screen.findByRole('heading', { name: 'Вход в Quelt' });
	});

	it('says so when the sign-in screen fails to load, rather than a busy tile, keeps trying, and shows it once a try loads it', async () => {
		vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		let tries = 0;
		vi.doMock('../signin/SignIn.svelte', async (original) => {
			tries += 1;
			if (tries <= 4) throw new Error('the chunk is gone');
			return original();
		});
		const { container } = await renderFresh();
		await vi.waitFor(() => expect(screen.getByRole('status').textContent).toMatch(/^Не удалось открыть мессенджер: \S/));
		expect(container.querySelector('[aria-busy="true"]')).toBeNull();
		expect(error).toHaveBeenCalledWith('loading a view failed', expect.anything());
		// Tried again by itself a while later, and again after every failure.
		for (const [delay, failures] of [
			[1_000, 2],
			[4_000, 3],
			[15_000, 4]
		]) {
			await vi.advanceTimersByTimeAsync(delay);
			await vi.waitFor(() => expect(error).toHaveBeenCalledTimes(failures));
			expect(screen.getByRole('status')).toBeTruthy();
		}
		await vi.advanceTimersByTimeAsync(15_000);
		await vi.waitFor(() => expect(screen.getByRole('heading', { name: 'Вход в Quelt' })).toBeTruthy());
		expect(tries).toBe(5);
		expect(screen.queryByRole('status')).toBeNull();
	});

	it('tries the failed sign-in screen again at once when the page comes back online', async () => {
		// No timed try comes: the clock stands still.
		vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
		vi.spyOn(console, 'error').mockImplementation(() => {});
		let tries = 0;
		vi.doMock('../signin/SignIn.svelte', async (original) => {
			tries += 1;
			if (tries === 1) throw new Error('offline');
			return original();
		});
		await renderFresh();
		await screen.findByRole('status');
		window.dispatchEvent(new Event('online'));
		await screen.findByRole('heading', { name: 'Вход в Quelt' });
		expect(tries).toBe(2);
	});

	it('shows the boot tile while it restores a stored session, then the user', async () => {
		localStorage.setItem('quelt.auth', JSON.stringify({ token: jwt({ sid: 's' }), user: USER, refresh_token: 'r' }));
		const { container } = await renderFresh();
		expect(container.querySelector('main')?.getAttribute('aria-busy')).toBe('true');
		await screen.findByTitle('@anna — профиль');
		expect(container.querySelector('[aria-busy="true"]')).toBeNull();
	});

	it('loads the shell configuration before restoring the session in the desktop shell', async () => {
		localStorage.setItem('quelt.auth', JSON.stringify({ token: jwt({ sid: 's' }), user: USER }));
		const shell = installFakeShell({ app_config: () => appConfigReply() });
		await renderFresh();
		await screen.findByTitle('@anna — профиль');
		// The messenger's loads go through the host only after its configuration arrived.
		expect(shell.calls[0].cmd).toBe('app_config');
	});

	it('logs a failed start and offers the sign-in screen without restoring', async () => {
		localStorage.setItem('quelt.auth', JSON.stringify({ token: jwt({ sid: 's' }), user: USER }));
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		installFakeShell({ app_config: () => Promise.reject('no config') });
		await renderFresh();
		await screen.findByRole('heading', { name: 'Вход в Quelt' });
		expect(error).toHaveBeenCalledWith('boot failed', expect.objectContaining({ message: 'no config' }));
	});

	it('returns to the sign-in screen when the session ends on its own', async () => {
		localStorage.setItem('quelt.auth', JSON.stringify({ token: jwt({ sid: 'mine' }), user: USER }));
		await renderFresh();
		await screen.findByTitle('@anna — профиль');
		const { handleSessionRevoked } = await import('../session/authSession');
		handleSessionRevoked('mine');
		await screen.findByRole('heading', { name: 'Вход в Quelt' });
	});

	it('adopts the session that the sign-in screen hands over and shows the user', async () => {
		const token = jwt({ sid: 'new' });
		// The sign-in, then empty lists: the messenger loads behind the boot tile before it shows.
		vi.stubGlobal('fetch', async (path: string) =>
			Response.json(path === '/auth/login' ? { token, user: USER, refresh_token: 'r' } : path === '/users/me' ? USER : [])
		);
		await renderFresh();
		const { fireEvent } = await import('@testing-library/svelte');
		await fireEvent.input(await screen.findByLabelText('Email'), { target: { value: 'anna@example.test' } });
		await fireEvent.input(screen.getByLabelText('Пароль'), { target: { value: 'anna-password' } });
		await fireEvent.click(screen.getByRole('button', { name: 'Войти' }));
		await screen.findByTitle('@anna — профиль');
		expect(JSON.parse(localStorage.getItem('quelt.auth')!)).toEqual({ token, user: USER, refresh_token: 'r' });
	});
});
