import { describe, expect, it } from 'vitest';
import { parseUserAgent } from './userAgent';

const WIN = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko)';

describe('parseUserAgent', () => {
	it.each([
		['Edge before Chrome', `${WIN} Chrome/124.0.0.0 Safari/537.36 Edg/124.0.2478.51`, { browser: 'Edge', browser_version: '124', os_name: 'Windows', os_version: '10' }],
		['Yandex first of all', `${WIN} Chrome/122.0.0.0 YaBrowser/24.4.0.0 Safari/537.36`, { browser: 'Яндекс Браузер', browser_version: '24' }],
		['Opera', `${WIN} Chrome/120.0.0.0 Safari/537.36 OPR/106.0.0.0`, { browser: 'Opera', browser_version: '106' }],
		['Android, not Linux', 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Mobile Safari/537.36', { browser: 'Chrome', os_name: 'Android', os_version: '14' }],
		['Samsung Internet', 'Mozilla/5.0 (Linux; Android 13; SM-S911B) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/24.0 Chrome/117.0.0.0 Mobile Safari/537.36', { browser: 'Samsung Internet', browser_version: '24' }],
		['iPad CPU OS', 'Mozilla/5.0 (iPad; CPU OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2 Mobile/15E148 Safari/604.1', { browser: 'Safari', browser_version: '17', os_name: 'iOS', os_version: '17.2' }],
		['iPhone Firefox', 'Mozilla/5.0 (iPhone; CPU iPhone OS 16_6_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) FxiOS/121.0 Mobile/15E148 Safari/605.1.15', { browser: 'Firefox', browser_version: '121', os_name: 'iOS', os_version: '16.6.1' }],
		['macOS', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 Safari/605.1.15', { browser: 'Safari', os_name: 'macOS', os_version: '10.15.7' }],
		['Firefox on Linux', 'Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0', { browser: 'Firefox', browser_version: '128', os_name: 'Linux' }],
		['ChromeOS', 'Mozilla/5.0 (X11; CrOS x86_64 14541.0.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36', { os_name: 'ChromeOS' }],
		['the desktop program’s web view, not Safari', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15 WebKitGTK/2.48', { browser: 'WebKitGTK', browser_version: '2.48', os_name: 'Linux' }],
		['a bare WebKit view', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', { browser: 'WebKit', browser_version: '605' }],
		['Windows 8.1', 'Mozilla/5.0 (Windows NT 6.3) Gecko/20100101 Firefox/115.0', { os_name: 'Windows', os_version: '8.1' }],
		['Windows 8', 'Mozilla/5.0 (Windows NT 6.2)', { os_version: '8' }],
		['Windows 7', 'Mozilla/5.0 (Windows NT 6.1)', { os_version: '7' }],
		['Windows Vista kept as it is', 'Mozilla/5.0 (Windows NT 6.0)', { os_name: 'Windows', os_version: '6.0' }]
	])('%s', (_name, userAgent, expected) => {
		expect(parseUserAgent(userAgent)).toMatchObject(expected);
	});

	it('finds nothing in an empty or unknown text', () => {
		expect(parseUserAgent('')).toEqual({});
		expect(parseUserAgent('curl/8.5.0')).toEqual({});
	});

	it('gives ChromeOS and Linux no version', () => {
		expect(parseUserAgent('(X11; CrOS x86_64 14541.0.0)')).toEqual({ os_name: 'ChromeOS' });
	});
});
