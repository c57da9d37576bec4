import { afterEach, describe, expect, it, vi } from 'vitest';
import { appConfigReply, installFakeShell } from '../testing/fakeShell';
import { APP_COMMIT } from '../version';

const CHROME_WIN =
	'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36';
const EDGE_WEBVIEW = `${CHROME_WIN} Edg/124.0.2478.51`;

function userAgent(text: string) {
	vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(text);
}

function userAgentHints(values: Record<string, string> | (() => Promise<never>)) {
	const getHighEntropyValues = vi.fn(typeof values === 'function' ? values : async () => values);
	Object.defineProperty(navigator, 'userAgentData', { value: { getHighEntropyValues }, configurable: true });
	return getHighEntropyValues;
}

async function report(shellReply?: Record<string, unknown>) {
	vi.resetModules();
	if (shellReply) {
		installFakeShell({ app_config: () => shellReply });
		await (await import('../shell/shellConfig')).loadShellConfig();
	}
	return (await import('./deviceReport')).getDeviceReport();
}

const commonDetails = { language: 'en-US', timezone: Intl.DateTimeFormat().resolvedOptions().timeZone, screen: '0x0@1' };

afterEach(() => {
	delete (navigator as { userAgentData?: unknown }).userAgentData;
});

describe('device report in a browser', () => {
	it('describes the browser, preferring the user-agent hints', async () => {
		userAgent(CHROME_WIN);
		userAgentHints({ platform: 'Windows', platformVersion: '15.0.0', model: '', architecture: 'x86', bitness: '64' });
		const device = await report();
		expect(Object.keys(device)).toEqual(['platform', 'device_name', 'os_name', 'os_version', 'app_version', 'app_commit', 'details']);
		expect(device).toStrictEqual({
			platform: 'web',
			device_name: 'Chrome 124',
			os_name: 'Windows',
			os_version: '11',
			app_version: '0.2.0',
			app_commit: APP_COMMIT,
			details: { arch: 'x86_64', ...commonDetails }
		});
	});

	it.each([
		['10.0.0', '10'],
		['1.0.0', '10'],
		['13.0.0', '11'],
		['0.3.0', '8.1 или старше']
	])('maps Windows platform version %s to %s', async (platformVersion, expected) => {
		userAgent(CHROME_WIN);
		userAgentHints({ platform: 'Windows', platformVersion });
		expect((await report()).os_version).toBe(expected);
	});

	it('drops the OS version when the hinted Windows version is not a number', async () => {
		userAgent(CHROME_WIN);
		userAgentHints({ platform: 'Windows', platformVersion: 'x' });
		const device = await report();
		expect(device.os_name).toBe('Windows');
		expect(device).not.toHaveProperty('os_version');
	});

	it('takes Android and the model from the hints', async () => {
		userAgent('Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Mobile Safari/537.36');
		userAgentHints({ platform: 'Android', platformVersion: '14.0.0', model: 'Pixel 8' });
		expect(await report()).toMatchObject({ os_name: 'Android', os_version: '14.0.0', details: { model: 'Pixel 8' } });
	});

	it('falls back to the user agent when the hints fail', async () => {
		userAgent(CHROME_WIN);
		userAgentHints(() => Promise.reject(new Error('denied')));
		expect(await report()).toMatchObject({ os_name: 'Windows', os_version: '10', device_name: 'Chrome 124' });
	});

	it('leaves out every empty value, details included', async () => {
		userAgent('  ');
		vi.spyOn(navigator, 'language', 'get').mockReturnValue('');
		vi.spyOn(Intl, 'DateTimeFormat').mockImplementation(() => {
			throw new RangeError('no time zones');
		});
		vi.stubGlobal('screen', undefined);
		expect(await report()).toStrictEqual({ platform: 'web', app_version: '0.2.0', app_commit: APP_COMMIT });
	});

	it('is built once and shared by concurrent callers', async () => {
		userAgent(CHROME_WIN);
		const hints = userAgentHints({ platform: 'Windows', platformVersion: '15.0.0' });
		vi.resetModules();
		const { getDeviceReport } = await import('./deviceReport');
		const first = getDeviceReport();
		expect(getDeviceReport()).toBe(first);
		await first;
		expect(getDeviceReport()).toBe(first);
		expect(hints).toHaveBeenCalledTimes(1);
	});

	it('sends the fallback record when building fails', async () => {
		vi.spyOn(navigator, 'userAgent', 'get').mockImplementation(() => {
			throw new Error('blocked');
		});
		expect(await report()).toStrictEqual({ platform: 'web', app_version: '0.2.0', app_commit: APP_COMMIT });
	});
});

describe('device report in a shell', () => {
	it('describes the desktop from the host device info and names the web view', async () => {
		userAgent(EDGE_WEBVIEW);
		expect(await report(appConfigReply({ version: '0.2.1' }))).toStrictEqual({
			platform: 'windows',
			device_name: 'DESK-1',
			os_name: 'Windows',
			os_version: '11',
			app_version: '0.2.1',
			app_commit: APP_COMMIT,
			details: { arch: 'x86_64', package: 'nsis', webview: 'Edge 124', ...commonDetails }
		});
	});

	it('trims values and drops the missing ones', async () => {
		userAgent('');
		const device = { platform: 'windows', device_name: '  DESK-2 ', os_name: 'Windows', os_version: null, details: {} };
		expect(await report(appConfigReply({ device, version: '' }))).toMatchObject({
			device_name: 'DESK-2',
			app_version: '0.2.0'
		});
		expect(await report(appConfigReply({ device }))).not.toHaveProperty('os_version');
	});

	it.each([
		['manufacturer and model', { manufacturer: 'Google', model: 'Pixel 8' }, 'Google Pixel 8'],
		['a model that names its maker', { manufacturer: 'samsung', model: 'Samsung Galaxy S23' }, 'Samsung Galaxy S23'],
		['a model alone', { model: 'Pixel 8' }, 'Pixel 8'],
		['a manufacturer alone', { manufacturer: 'Google' }, 'Google']
	])('names an Android device from %s', async (_name, info, expected) => {
		userAgent('');
		Object.assign(window, { QueltDevice: { info: () => JSON.stringify({ ...info, release: '14' }) } });
		const android = { platform: 'android', device_name: 'host', os_name: 'Linux', os_version: '6.1', details: {} };
		const device = await report(appConfigReply({ device: android }));
		delete (window as { QueltDevice?: unknown }).QueltDevice;
		expect(device).toMatchObject({ platform: 'android', device_name: expected, os_name: 'Android', os_version: '14' });
	});

	it('overlays the host details with the Android ones', async () => {
		userAgent('');
		const info = { manufacturer: 'Google', model: 'Pixel 8', release: '14', sdk_int: 34, abi: 'arm64-v8a' };
		Object.assign(window, { QueltDevice: { info: () => JSON.stringify(info) } });
		const android = { platform: 'android', device_name: null, os_name: null, os_version: null, details: { arch: 'aarch64', package: 'apk' } };
		const device = await report(appConfigReply({ device: android }));
		delete (window as { QueltDevice?: unknown }).QueltDevice;
		expect(device.details).toStrictEqual({
			arch: 'arm64-v8a',
			package: 'apk',
			sdk_int: '34',
			manufacturer: 'Google',
			...commonDetails
		});
	});

	it.each([
		['none of the three', { model: 'Pixel 8' }],
		['blank ones', { model: 'Pixel 8', release: ' ', sdk_int: '', abi: '', manufacturer: '  ' }]
	])('keeps the host values where the Android bridge gives %s', async (_name, info) => {
		userAgent('');
		Object.assign(window, { QueltDevice: { info: () => JSON.stringify(info) } });
		const details = { arch: 'aarch64', sdk_int: '33', manufacturer: 'Host maker' };
		const android = { platform: 'android', device_name: 'host', os_name: 'Android', os_version: '13', details };
		const device = await report(appConfigReply({ device: android }));
		delete (window as { QueltDevice?: unknown }).QueltDevice;
		expect(device).toMatchObject({ device_name: 'Pixel 8', os_name: 'Android', os_version: '13', details });
	});

	it('keeps the host values when the Android bridge is unreadable', async () => {
		userAgent('');
		Object.assign(window, { QueltDevice: { info: () => 'not json' } });
		const android = { platform: 'android', device_name: 'host', os_name: 'Android', os_version: '13', details: {} };
		const device = await report(appConfigReply({ device: android }));
		delete (window as { QueltDevice?: unknown }).QueltDevice;
		expect(device).toMatchObject({ device_name: 'host', os_name: 'Android', os_version: '13' });
	});
});
