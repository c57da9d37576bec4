// The check, apply and install steps in each run mode, over a fake shell, fetch and installer.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '../android/fakeBridges';
import { updaterConfig } from '../shell/shellConfig';
import { installFakeShell, type CommandHandler } from '../testing/fakeShell';
import { applyUpdate, installDownloadedUpdate } from './apply';
import { checkForUpdate, checkForUpdateQuietly } from './check';
import type { DownloadProgress } from './offer';
import { rememberDownloadedPackage } from './pending';
import { watchForUpdates } from './watch';

const fetchMock = vi.fn();

beforeEach(() => {
	vi.stubGlobal('fetch', fetchMock);
	fetchMock.mockReset();
	updaterConfig.set({ updater: null, version: '' });
	rememberDownloadedPackage(null);
});
afterEach(() => {
	vi.unstubAllGlobals();
	vi.useRealTimers();
	vi.restoreAllMocks();
});

const versionReply = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

function shell(updater: string | null, commands: Record<string, CommandHandler>) {
	updaterConfig.set({ updater, version: '0.2.0' });
	return installFakeShell(commands);
}

describe('checkForUpdate in a browser', () => {
	it.each([
		{ body: { version: '0.3.0' }, offer: { kind: 'reload', version: '0.3.0' } },
		{ body: { version: '0.1.0' }, offer: { kind: 'reload', version: '0.1.0' } },
		{ body: { version: '0.2.0' }, offer: { kind: 'none' } },
		{ body: { version: '' }, offer: { kind: 'none' } },
		{ body: {}, offer: { kind: 'none' } }
	])('/version.json holding $body', async ({ body, offer }) => {
		fetchMock.mockResolvedValue(versionReply(body));
		expect(await checkForUpdate()).toEqual(offer);
		const [url, init] = fetchMock.mock.calls[0];
		expect(String(url)).toBe(`${location.origin}/version.json`);
		expect(init).toEqual({ cache: 'no-store' });
	});

	it('rejects on HTTP 500, where the quiet check warns and offers nothing', async () => {
		fetchMock.mockImplementation(async () => versionReply({}, 500));
		await expect(checkForUpdate()).rejects.toThrow(/^version\.json: HTTP 500$/);
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		expect(await checkForUpdateQuietly()).toEqual({ kind: 'none' });
		expect(warn).toHaveBeenCalledWith('[update] check failed:', expect.any(Error));
	});
});

describe('the desktop program', () => {
	it('asks the updater plugin only, and installs with progress, then restarts', async () => {
		const fake = shell('plugin', {
			'plugin:updater|check': () => ({ version: '0.3.0', currentVersion: '0.2.0' }),
			'plugin:updater|download_and_install': ({ onEvent }) => {
				fake.emit(onEvent as string, { event: 'Started', data: { contentLength: 300 } });
				fake.emit(onEvent as string, { event: 'Progress', data: { chunkLength: 150 } });
				fake.emit(onEvent as string, { event: 'Finished' });
				return null;
			},
			'plugin:process|restart': () => null
		});
		const offer = await checkForUpdate();
		expect(offer).toEqual({ kind: 'plugin', version: '0.3.0' });
		expect(fetchMock).not.toHaveBeenCalled();
		const seen: DownloadProgress[] = [];
		await applyUpdate(offer, (progress) => seen.push(progress));
		expect(seen).toEqual([{ downloaded: 0, total: 300 }, { downloaded: 150, total: 300 }, { downloaded: 150, total: 300 }]);
		expect(fake.calls.map((c) => c.cmd)).toEqual([
			'plugin:updater|check', 'plugin:updater|download_and_install', 'plugin:process|restart'
		]);
		// The progress listener is gone once the install is done.
		fake.emit(fake.calls[1].args.onEvent as string, { event: 'Progress', data: { chunkLength: 1 } });
		expect(seen).toHaveLength(3);
	});

	it('offers nothing when the plugin finds nothing, and does not restart after a failed install', async () => {
		let found: unknown = null;
		const fake = shell('plugin', {
			'plugin:updater|check': () => found,
			'plugin:updater|download_and_install': () => Promise.reject('signature mismatch'),
			'plugin:process|restart': () => null
		});
		expect(await checkForUpdate()).toEqual({ kind: 'none' });
		found = { version: '0.4.0' };
		const offer = await checkForUpdate();
		await expect(applyUpdate(offer)).rejects.toThrow('signature mismatch');
		expect(fake.calls.some((c) => c.cmd === 'plugin:process|restart')).toBe(false);
	});

	it('lets a second start join the download in flight instead of starting another', async () => {
		let finish = () => {};
		const fake = shell('plugin', {
			'plugin:updater|check': () => ({ version: '0.3.0' }),
			'plugin:updater|download_and_install': ({ onEvent }) =>
				new Promise((resolve) => {
					finish = () => {
						fake.emit(onEvent as string, { event: 'Started', data: { contentLength: 10 } });
						resolve(null);
					};
				}),
			'plugin:process|restart': () => null
		});
		const offer = await checkForUpdate();
		const bar: DownloadProgress[] = [];
		const panel: DownloadProgress[] = [];
		const first = applyUpdate(offer, (p) => bar.push(p));
		await Promise.resolve();
		const second = applyUpdate(offer, (p) => panel.push(p));
		finish();
		await Promise.all([first, second]);
		expect(fake.calls.filter((c) => c.cmd === 'plugin:updater|download_and_install')).toHaveLength(1);
		expect(fake.calls.filter((c) => c.cmd === 'plugin:process|restart')).toHaveLength(1);
		expect(panel).toEqual(bar);
		expect(bar).toEqual([{ downloaded: 0, total: 10 }]);
	});

	it('offers nothing before the shell configuration has loaded', async () => {
		const fake = shell(null, {});
		expect(await checkForUpdate()).toEqual({ kind: 'none' });
		expect(fake.calls).toEqual([]);
		expect(fetchMock).not.toHaveBeenCalled();
	});
});

describe('the Android shell', () => {
	const info = { version: '0.3.0', url: 'https://dl.example.test/q.apk', sha256: 'ab'.repeat(32), size: 10 };

	it('downloads with the host, then installs, asking for the permission first when needed', async () => {
		const fake = shell('manual', {
			check_update: () => info,
			download_update: () => {
				fake.emit('android://update-download', { event: 'Started', data: { contentLength: 4 } });
				fake.emit('android://update-download', { event: 'Progress', data: { chunkLength: 4 } });
				return '/data/update.apk';
			}
		});
		const offer = await checkForUpdate();
		expect(offer).toEqual({ kind: 'manual', version: '0.3.0', url: info.url, sha256: info.sha256, size: info.size });
		expect(installDownloadedUpdate()).toBe('unavailable');
		const seen: DownloadProgress[] = [];
		await applyUpdate(offer, (p) => seen.push(p));
		expect(fake.calls.at(-1)).toEqual({ cmd: 'download_update', args: { url: info.url, sha256: info.sha256, size: info.size } });
		expect(seen.at(-1)).toEqual({ downloaded: 4, total: 4 });

		let allowed = false;
		const installer = installBridge('QueltInstaller', {
			canInstall: () => allowed,
			install: vi.fn(),
			requestInstallPermission: vi.fn()
		});
		expect(installDownloadedUpdate()).toBe('needs-permission');
		expect(installer.requestInstallPermission).toHaveBeenCalledOnce();
		allowed = true;
		expect(installDownloadedUpdate()).toBe('installing');
		expect(installer.install).toHaveBeenCalledExactlyOnceWith('/data/update.apk');
		// The package was handed over: nothing is left to install.
		expect(installDownloadedUpdate()).toBe('unavailable');
	});

	it('keeps the earlier package when a download fails', async () => {
		installBridge('QueltInstaller', { canInstall: () => true, install: vi.fn(), requestInstallPermission: vi.fn() });
		rememberDownloadedPackage('/data/old.apk');
		shell('manual', {
			check_update: () => info,
			download_update: () => Promise.reject('контрольная сумма загруженного файла не совпадает')
		});
		await expect(applyUpdate(await checkForUpdate())).rejects.toThrow('контрольная сумма загруженного файла не совпадает');
		expect(installDownloadedUpdate()).toBe('installing');
	});

	it('offers nothing when the host has no package', async () => {
		shell('manual', { check_update: () => null });
		expect(await checkForUpdate()).toEqual({ kind: 'none' });
	});
});

describe('watchForUpdates', () => {
	it('checks after the delay and every six hours, calls back with offers only, and stops', async () => {
		vi.useFakeTimers();
		let version = '0.2.0';
		fetchMock.mockImplementation(async () => versionReply({ version }));
		const offers: unknown[] = [];
		const stop = watchForUpdates((offer) => offers.push(offer), 1000);
		await vi.advanceTimersByTimeAsync(1000);
		expect(fetchMock).toHaveBeenCalledTimes(1);
		expect(offers).toEqual([]);
		version = '0.3.0';
		await vi.advanceTimersByTimeAsync(6 * 3600 * 1000 - 1000);
		expect(fetchMock).toHaveBeenCalledTimes(2);
		expect(offers).toEqual([{ kind: 'reload', version: '0.3.0' }]);

		// A check under way when the watcher stops finishes without calling back.
		let answer = (_: Response) => {};
		fetchMock.mockImplementation(() => new Promise<Response>((resolve) => (answer = resolve)));
		await vi.advanceTimersByTimeAsync(6 * 3600 * 1000);
		stop();
		answer(versionReply({ version: '0.4.0' }));
		await vi.advanceTimersByTimeAsync(24 * 3600 * 1000);
		expect(offers).toHaveLength(1);
		expect(fetchMock).toHaveBeenCalledTimes(3);
	});
});
