// How one signed-in device of the account is described: its kind, its three summary lines and its detail rows.
import type { AccountSession } from '../api/records';
import { parseUserAgent } from '../device/userAgent';
import { listTimeLabel } from '../format/time';

type Value = string | number | boolean | null | undefined;

export type SessionKind = 'desktop' | 'web' | 'phone' | 'apple';

const PRODUCTS: Record<string, string> = {
	web: 'Quelt Web',
	android: 'Quelt Android',
	ios: 'Quelt iOS',
	linux: 'Quelt Desktop',
	windows: 'Quelt Desktop',
	macos: 'Quelt Desktop'
};

/** Detail keys that have rows of their own or none at all; any other key is listed under its own name. */
const KNOWN_DETAILS = new Set([
	'arch', 'kernel', 'os_build', 'model', 'manufacturer', 'sdk_int', 'webview', 'language', 'timezone', 'screen', 'package', 'installed'
]);

/** The session's details; a server may send a record without them. */
const detailsOf = (session: AccountSession): Record<string, Value> => session.details ?? {};

export function sessionKind(session: AccountSession): SessionKind {
	switch (session.platform) {
		case 'android':
			return 'phone';
		case 'ios':
			return 'apple';
		case 'linux':
		case 'windows':
		case 'macos':
			return 'desktop';
		case 'web':
			return 'web';
	}
	if (session.device_label?.includes('Android')) return 'phone';
	return session.client_kind === 'native' ? 'desktop' : 'web';
}

const joined = (parts: readonly (string | null | undefined)[], separator = ' ') =>
	parts.filter((part): part is string => typeof part === 'string' && part !== '').join(separator);

export function titleLine(session: AccountSession): string {
	if (session.device_name) return session.device_name;
	if (session.client_kind !== 'native') {
		const agent = parseUserAgent(session.user_agent ?? '');
		if (agent.browser) return joined([agent.browser, agent.browser_version]);
	}
	return session.device_label || 'Неизвестное устройство';
}

export function appLine(session: AccountSession): string {
	const product = PRODUCTS[session.platform ?? ''];
	if (product !== undefined) {
		const pack = detailsOf(session).package;
		return joined([product, session.app_version, typeof pack === 'string' ? pack : null]);
	}
	if (session.client_kind === 'native') return session.device_label || 'Quelt';
	return 'Quelt Web';
}

export function systemLine(session: AccountSession): string {
	if (session.os_name) return joined([session.os_name, session.os_version]);
	const agent = parseUserAgent(session.user_agent ?? '');
	return joined([agent.os_name, agent.os_version]);
}

export function metaLine(session: AccountSession): string {
	const seen = session.current ? 'в сети' : listTimeLabel(session.last_used_at);
	return joined([systemLine(session), session.ip, seen], ' • ');
}

/** A session time as "дд.мм.гггг, чч:мм" in the reader's time zone. */
export function sessionTime(time: string): string {
	const date = new Date(time);
	if (Number.isNaN(date.getTime())) return time;
	return date.toLocaleString('ru', { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit' });
}

/** The detail rows in their fixed order, then unfamiliar details in the server's order, then the session's id. */
export function detailRows(session: AccountSession): { label: string; value: string }[] {
	const details = detailsOf(session);
	const detail = (key: string): Value => details[key];
	const time = (value: string | null | undefined) => (value ? sessionTime(value) : null);
	const rows: [string, Value][] = [
		['Приложение', appLine(session)],
		['Коммит', session.app_commit],
		['Система', systemLine(session)],
		['Сборка ОС', detail('os_build')],
		['Ядро', detail('kernel')],
		['Архитектура', detail('arch')],
		['Модель', detail('model')],
		['Android SDK', detail('sdk_int')],
		['Движок', detail('webview')],
		['IP', session.ip],
		['Вход', time(session.created_at)],
		['Активность', time(session.last_used_at)],
		['Завершится', time(session.expires_at)],
		['Язык', detail('language')],
		['Часовой пояс', detail('timezone')],
		['Экран', detail('screen')],
		['Клиент', session.client_kind],
		['User-Agent', session.user_agent],
		...Object.entries(details).filter(([key]) => !KNOWN_DETAILS.has(key)),
		['ID сеанса', session.id]
	];
	return rows.filter(([, value]) => value !== null && value !== undefined && value !== '').map(([label, value]) => ({ label, value: String(value) }));
}
