import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AccountSession } from '../api/records';
import { listTimeLabel } from '../format/time';
import { appLine, detailRows, metaLine, sessionKind, sessionTime, systemLine, titleLine } from './sessionLines';

const FIREFOX_WIN = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:128.0) Gecko/20100101 Firefox/128.0';

const session = (extra: Partial<AccountSession> = {}): AccountSession => ({
	id: 's-1',
	current: false,
	client_kind: 'web',
	platform: null,
	device_label: null,
	device_name: null,
	os_name: null,
	os_version: null,
	app_version: null,
	app_commit: null,
	user_agent: null,
	ip: null,
	created_at: '2026-03-01T10:00:00Z',
	last_used_at: '2026-03-01T10:00:00Z',
	expires_at: '2026-03-31T10:00:00Z',
	details: {},
	...extra
});

const desktop = session({
	client_kind: 'native',
	platform: 'windows',
	device_name: 'WORKSTATION',
	device_label: 'Quelt Desktop',
	os_name: 'Windows',
	os_version: '11',
	app_version: '0.2.0',
	details: { package: 'nsis' }
});

describe('session kind', () => {
	it.each<[string, Partial<AccountSession>, string]>([
		['android', { platform: 'android' }, 'phone'],
		['ios', { platform: 'ios' }, 'apple'],
		['linux', { platform: 'linux' }, 'desktop'],
		['macos', { platform: 'macos' }, 'desktop'],
		['web', { platform: 'web', client_kind: 'native' }, 'web'],
		['unknown platform, Android label', { platform: 'tizen', device_label: 'Quelt Android 14' }, 'phone'],
		['no platform, native', { client_kind: 'native' }, 'desktop'],
		['no platform, a browser', {}, 'web']
	])('%s', (_, extra, kind) => expect(sessionKind(session(extra))).toBe(kind));
});

describe('summary lines', () => {
	it.each<[string, AccountSession, string, string, string]>([
		['our own desktop client', desktop, 'WORKSTATION', 'Quelt Desktop 0.2.0 nsis', 'Windows 11'],
		['Firefox 128 on Windows 10 without a name or system', session({ user_agent: FIREFOX_WIN }), 'Firefox 128', 'Quelt Web', 'Windows 10'],
		['a web session with its platform', session({ platform: 'web', app_version: '0.3.1', user_agent: FIREFOX_WIN }), 'Firefox 128', 'Quelt Web 0.3.1', 'Windows 10'],
		[
			'a native client is not named from its user agent',
			session({ client_kind: 'native', device_label: 'Quelt для Linux', user_agent: FIREFOX_WIN }),
			'Quelt для Linux',
			'Quelt для Linux',
			'Windows 10'
		],
		['a native client knowing nothing', session({ client_kind: 'native' }), 'Неизвестное устройство', 'Quelt', ''],
		['a package that is not text is left out', session({ platform: 'android', app_version: '1.4', details: { package: 7 } }), 'Неизвестное устройство', 'Quelt Android 1.4', ''],
		['an unknown browser falls back to the label', session({ user_agent: 'curl/8.0', device_label: 'Браузер' }), 'Браузер', 'Quelt Web', '']
	])('%s', (_, entry, title, app, system) => {
		expect([titleLine(entry), appLine(entry), systemLine(entry)]).toEqual([title, app, system]);
	});

	describe('meta line', () => {
		beforeEach(() => vi.useFakeTimers({ now: new Date('2026-03-01T12:00:00Z'), toFake: ['Date'] }));
		afterEach(() => vi.useRealTimers());

		it('joins the system, the address and "в сети" for this device', () => {
			expect(metaLine({ ...desktop, current: true, ip: '10.0.0.5' })).toBe('Windows 11 • 10.0.0.5 • в сети');
		});
		it('leaves out what is missing and shows when another device was last used', () => {
			const seen = listTimeLabel('2026-03-01T11:58:00Z');
			expect(seen).not.toBe('');
			expect(metaLine(session({ ip: '10.0.0.7', last_used_at: '2026-03-01T11:58:00Z' }))).toBe(`10.0.0.7 • ${seen}`);
			expect(metaLine(session({ last_used_at: '' }))).toBe('');
		});
	});
});

describe('detail rows', () => {
	it('lists every row in order, unfamiliar details before the id, never manufacturer, package or installed', () => {
		const full = session({
			client_kind: 'native',
			platform: 'android',
			app_version: '1.4',
			app_commit: 'abcdef12',
			os_name: 'Android',
			os_version: '14',
			ip: '10.0.0.9',
			user_agent: 'QueltAndroid/1.4',
			details: {
				flavour: 'beta',
				os_build: 'UP1A',
				kernel: '5.15',
				arch: 'arm64',
				model: 'Pixel 8',
				manufacturer: 'Google',
				sdk_int: 34,
				webview: 'Chrome 126',
				language: 'ru-RU',
				timezone: 'Europe/Moscow',
				screen: '1080x2400',
				package: 'play',
				installed: true,
				rooted: false
			}
		});
		const rows = detailRows(full);
		expect(rows.map((row) => row.label)).toEqual([
			'Приложение', 'Коммит', 'Система', 'Сборка ОС', 'Ядро', 'Архитектура', 'Модель', 'Android SDK', 'Движок', 'IP',
			'Вход', 'Активность', 'Завершится', 'Язык', 'Часовой пояс', 'Экран', 'Клиент', 'User-Agent', 'flavour', 'rooted',
			'ID сеанса'
		]);
		const value = (label: string) => rows.find((row) => row.label === label)?.value;
		expect([value('Приложение'), value('Android SDK'), value('rooted'), value('Вход')]).toEqual([
			'Quelt Android 1.4 play',
			'34',
			'false',
			sessionTime('2026-03-01T10:00:00Z')
		]);
	});

	it('leaves out rows without a value', () => {
		const rows = detailRows(session({ client_kind: 'web', details: { language: '', note: null as unknown as string } }));
		expect(rows.map((row) => row.label)).toEqual(['Приложение', 'Вход', 'Активность', 'Завершится', 'Клиент', 'ID сеанса']);
	});
});

describe('sessionTime', () => {
	it('shows two-digit day, month, hour and minute and a four-digit year', () => {
		expect(sessionTime('2026-03-05T07:08:00')).toBe('05.03.2026, 07:08');
	});
});
