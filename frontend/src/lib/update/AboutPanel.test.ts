import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '../android/fakeBridges';
import { updaterConfig } from '../shell/shellConfig';
import { installFakeShell } from '../testing/fakeShell';
import { APP_COMMIT } from '../version';
import AboutPanel from './AboutPanel.svelte';
import { rememberDownloadedPackage } from './pending';

beforeEach(() => rememberDownloadedPackage(null));
afterEach(() => {
	vi.unstubAllGlobals();
	vi.restoreAllMocks();
	document.body.replaceChildren();
});

const button = (name: string | RegExp) => screen.getByRole('button', { name });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('AboutPanel', () => {
	it('shows the running version and commit, and the check failure without its "Error:"', async () => {
		vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 500 })));
		const onclose = vi.fn();
		render(AboutPanel, { onclose });
		expect(screen.getByRole('heading').textContent).toBe('О приложении');
		expect(screen.getByText('Версия 0.2.0')).toBeTruthy();
		expect(screen.getByTitle('Коммит, из которого собрана эта версия').textContent).toBe(APP_COMMIT);
		await fireEvent.click(button('Проверить обновления'));
		await settle();
		expect(screen.getByText('Не удалось проверить обновления: version.json: HTTP 500')).toBeTruthy();
		await fireEvent.click(button('Закрыть'));
		expect(onclose).toHaveBeenCalledOnce();
	});

	it('says the version is current', async () => {
		vi.stubGlobal('fetch', vi.fn(async () => new Response(JSON.stringify({ version: '0.2.0' }))));
		render(AboutPanel, { onclose: () => {} });
		await fireEvent.click(button('Проверить обновления'));
		expect(button('Проверяем…').hasAttribute('disabled')).toBe(true);
		await settle();
		expect(screen.getByText('У вас последняя версия')).toBeTruthy();
	});

	it('downloads a manual update with its progress, then hands it to the installer', async () => {
		let answer = (_: string) => {};
		const fake = installFakeShell({
			check_update: () => ({ version: '0.3.0', url: 'https://dl.example.test/q.apk', sha256: 'ab', size: 1 }),
			download_update: () => new Promise((resolve) => (answer = resolve))
		});
		updaterConfig.set({ updater: 'manual', version: '0.2.0' });
		const installer = installBridge('QueltInstaller', { canInstall: () => false, install: vi.fn(), requestInstallPermission: vi.fn() });
		render(AboutPanel, { onclose: () => {} });
		await fireEvent.click(button('Проверить обновления'));
		await settle();
		expect(screen.getByText(/^Доступна версия 0\.3\.0/).textContent).toContain('Загрузится прямо в приложении, установка — следующим шагом.');
		await fireEvent.click(button('Скачать'));
		await settle();
		expect(screen.getByText('Загрузка…')).toBeTruthy();
		fake.emit('android://update-download', { event: 'Started', data: { contentLength: 8 } });
		fake.emit('android://update-download', { event: 'Progress', data: { chunkLength: 6 } });
		await settle();
		expect(screen.getByText('Загрузка… 75%')).toBeTruthy();
		expect(button('Проверить обновления').hasAttribute('disabled')).toBe(true);
		answer('/data/q.apk');
		await settle();
		expect(screen.getByText(/^Версия 0\.3\.0 загружена\./)).toBeTruthy();
		await fireEvent.click(button('Установить и перезапустить'));
		expect(installer.requestInstallPermission).toHaveBeenCalledOnce();
		expect(screen.getByText(/^Разрешите установку из этого источника/)).toBeTruthy();
	});

	it('installs a plugin update and says the installer is open', async () => {
		installFakeShell({
			'plugin:updater|check': () => ({ version: '0.3.0' }),
			'plugin:updater|download_and_install': () => null,
			'plugin:process|restart': () => null
		});
		updaterConfig.set({ updater: 'plugin', version: '0.2.0' });
		render(AboutPanel, { onclose: () => {} });
		await fireEvent.click(button('Проверить обновления'));
		await settle();
		await fireEvent.click(button('Установить и перезапустить'));
		await settle();
		expect(screen.getByText('Установщик открыт — следуйте системному диалогу.')).toBeTruthy();
	});
});
