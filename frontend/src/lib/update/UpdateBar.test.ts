import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '../android/fakeBridges';
import { updaterConfig } from '../shell/shellConfig';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';
import { rememberDownloadedPackage } from './pending';
import UpdateBar from './UpdateBar.svelte';

const SIX_HOURS = 6 * 3600 * 1000;

beforeEach(() => {
	vi.useFakeTimers();
	rememberDownloadedPackage(null);
});
afterEach(() => {
	vi.useRealTimers();
	vi.restoreAllMocks();
	document.body.replaceChildren();
});

const button = (name: string | RegExp) => screen.getByRole('button', { name });

describe('UpdateBar', () => {
	it('shows a plugin offer after the first check, with the progress while it installs', async () => {
		let progress: (event: unknown) => void = () => {};
		let finish = () => {};
		const fake: FakeShell = installFakeShell({
			'plugin:updater|check': () => ({ version: '0.3.0' }),
			'plugin:updater|download_and_install': ({ onEvent }) =>
				new Promise((resolve) => {
					progress = (event) => fake.emit(onEvent as string, event);
					finish = () => resolve(null);
				}),
			'plugin:process|restart': () => null
		});
		updaterConfig.set({ updater: 'plugin', version: '0.2.0' });
		const { container } = render(UpdateBar);
		await vi.advanceTimersByTimeAsync(14_999);
		expect(screen.queryByRole('status')).toBeNull();
		await vi.advanceTimersByTimeAsync(1);
		expect(screen.getByRole('status').textContent).toContain('Доступна версия 0.3.0');

		await fireEvent.click(button('Установить и перезапустить'));
		expect(button('Обновление…').hasAttribute('disabled')).toBe(true);
		expect(button('Позже').hasAttribute('disabled')).toBe(true);
		progress({ event: 'Started', data: { contentLength: 200 } });
		progress({ event: 'Progress', data: { chunkLength: 50 } });
		await vi.advanceTimersByTimeAsync(0);
		expect(button('Загрузка… 25%')).toBeTruthy();
		expect((container.querySelector('.fill') as HTMLElement).style.width).toBe('25%');
		finish();
		await vi.advanceTimersByTimeAsync(0);
		expect(fake.calls.at(-1)?.cmd).toBe('plugin:process|restart');
	});

	it('hides on "Позже" until the next check finds an offer again', async () => {
		installFakeShell({ 'plugin:updater|check': () => ({ version: '0.3.0' }) });
		updaterConfig.set({ updater: 'plugin', version: '0.2.0' });
		render(UpdateBar);
		await vi.advanceTimersByTimeAsync(15_000);
		await fireEvent.click(button('Позже'));
		expect(screen.queryByRole('status')).toBeNull();
		await vi.advanceTimersByTimeAsync(SIX_HOURS - 15_001);
		expect(screen.queryByRole('status')).toBeNull();
		await vi.advanceTimersByTimeAsync(1);
		expect(screen.getByRole('status')).toBeTruthy();
	});

	it('downloads a manual offer, then installs it, asking for the permission when it lacks it', async () => {
		let fail = false;
		installFakeShell({
			check_update: () => ({ version: '0.3.0', url: 'https://dl.example.test/q.apk', sha256: 'ab', size: 1 }),
			download_update: () => (fail ? Promise.reject('network down') : '/data/q.apk')
		});
		updaterConfig.set({ updater: 'manual', version: '0.2.0' });
		let allowed = false;
		const installer = installBridge('QueltInstaller', { canInstall: () => allowed, install: vi.fn(), requestInstallPermission: vi.fn() });
		render(UpdateBar);
		await vi.advanceTimersByTimeAsync(15_000);

		fail = true;
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		await fireEvent.click(button('Скачать'));
		await vi.advanceTimersByTimeAsync(0);
		expect(warn).toHaveBeenCalledWith('[update] apply failed:', expect.anything());
		fail = false;
		await fireEvent.click(button('Скачать'));
		await vi.advanceTimersByTimeAsync(0);
		expect(screen.getByText('Приложение перезапустится для завершения установки.')).toBeTruthy();

		await fireEvent.click(button('Установить и перезапустить'));
		expect(installer.requestInstallPermission).toHaveBeenCalledOnce();
		expect(screen.getByText(/^Разрешите установку из этого источника/)).toBeTruthy();
		allowed = true;
		await fireEvent.click(button('Установить и перезапустить'));
		expect(installer.install).toHaveBeenCalledExactlyOnceWith('/data/q.apk');
		expect(button('Скачать')).toBeTruthy();
	});

	it('offers a reload in a browser', async () => {
		vi.stubGlobal('fetch', vi.fn(async () => new Response(JSON.stringify({ version: '0.3.0' }))));
		render(UpdateBar);
		await vi.advanceTimersByTimeAsync(15_000);
		expect(button('Обновить')).toBeTruthy();
		vi.unstubAllGlobals();
	});
});
