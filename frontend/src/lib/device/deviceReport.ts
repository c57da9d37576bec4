// The device description sent with sign-in, code verification and token refresh, so that the
// account's session list can say where each session runs.
import { deviceBridge } from '../android/bridges';
import { shellConfigLoading, shellDeviceMemory, type ShellDevice } from '../shell/shellConfig';
import { APP_COMMIT, APP_VERSION } from '../version';
import { parseUserAgent, type ParsedUserAgent } from './userAgent';

type DetailValue = string | boolean;

export interface DeviceReport {
	platform: string;
	device_name?: string;
	os_name?: string;
	os_version?: string;
	app_version?: string;
	app_commit?: string;
	details?: Record<string, DetailValue>;
}

interface Draft {
	platform: string;
	device_name?: string | null;
	os_name?: string | null;
	os_version?: string | null;
	app_version: string;
	details: Record<string, DetailValue | null | undefined>;
}

interface AndroidExtras {
	device_name?: string;
	os_name: string;
	os_version?: string;
	details: Record<string, string>;
}

/** Only the entries that hold a value: an absent one must not overlay the host's. */
function present(entries: Record<string, string | undefined>): Record<string, string> {
	return Object.fromEntries(Object.entries(entries).filter((entry): entry is [string, string] => entry[1] !== undefined));
}

interface Hints {
	os_name?: string;
	os_version?: string;
	model?: string;
	arch?: string;
}

interface HighEntropyHints {
	platform?: string;
	platformVersion?: string;
	model?: string;
	architecture?: string;
	bitness?: string;
}

interface NavigatorWithHints {
	userAgentData?: { getHighEntropyValues(hints: string[]): Promise<HighEntropyHints> };
}

/** A bridge value as text; blank text counts as absent, so that it never hides the host's value. */
function textOf(value: unknown): string | undefined {
	if (typeof value === 'string') return value.trim() === '' ? undefined : value;
	if (typeof value === 'number' && Number.isFinite(value)) return String(value);
	return undefined;
}

function androidDeviceName(manufacturer?: string, model?: string): string | undefined {
	if (!model) return manufacturer || undefined;
	if (!manufacturer || model.toLowerCase().startsWith(manufacturer.toLowerCase())) return model;
	return `${manufacturer} ${model}`;
}

function androidExtras(): AndroidExtras | null {
	const bridge = deviceBridge();
	if (!bridge) return null;
	try {
		const info: unknown = JSON.parse(bridge.info());
		if (typeof info !== 'object' || info === null) return null;
		const fields = info as Record<string, unknown>;
		const manufacturer = textOf(fields.manufacturer);
		return {
			device_name: androidDeviceName(manufacturer, textOf(fields.model)),
			os_name: 'Android',
			os_version: textOf(fields.release),
			details: present({ sdk_int: textOf(fields.sdk_int), arch: textOf(fields.abi), manufacturer })
		};
	} catch {
		return null;
	}
}

function windowsRelease(platformVersion: string): string {
	const major = Number.parseInt(platformVersion.split('.')[0], 10);
	if (Number.isNaN(major)) return '';
	if (major >= 13) return '11';
	if (major >= 1) return '10';
	return '8.1 или старше';
}

async function userAgentHints(): Promise<Hints> {
	try {
		const source = (navigator as NavigatorWithHints).userAgentData;
		if (!source) return {};
		const values = await source.getHighEntropyValues(['platformVersion', 'model', 'architecture', 'bitness']);
		const hints: Hints = {};
		if (values.platformVersion !== undefined) {
			if (values.platform === 'Windows') {
				hints.os_name = 'Windows';
				hints.os_version = windowsRelease(values.platformVersion);
			} else if (values.platform === 'Android') {
				hints.os_name = 'Android';
				hints.os_version = values.platformVersion;
			}
		}
		if (values.model) hints.model = values.model;
		if (values.architecture) {
			hints.arch = values.bitness ? `${values.architecture}_${values.bitness}` : values.architecture;
		}
		return hints;
	} catch {
		return {};
	}
}

function browserLabel(ua: ParsedUserAgent): string | undefined {
	return ua.browser ? `${ua.browser} ${ua.browser_version}` : undefined;
}

function timeZone(): string | undefined {
	try {
		return Intl.DateTimeFormat().resolvedOptions().timeZone;
	} catch {
		return undefined;
	}
}

function commonDetails(): Record<string, DetailValue | undefined> {
	const details: Record<string, DetailValue | undefined> = {};
	if (typeof navigator !== 'undefined') details.language = navigator.language;
	details.timezone = timeZone();
	if (typeof screen !== 'undefined' && typeof window !== 'undefined') {
		details.screen = `${screen.width}x${screen.height}@${window.devicePixelRatio}`;
	}
	if (typeof window !== 'undefined' && typeof window.matchMedia === 'function') {
		details.installed = window.matchMedia('(display-mode: standalone)').matches;
	}
	return details;
}

function shellDraft(shell: ShellDevice, ua: ParsedUserAgent): Draft {
	const { device } = shell;
	const android = device.platform === 'android' ? androidExtras() : null;
	return {
		platform: device.platform,
		device_name: android?.device_name ?? device.device_name,
		os_name: android?.os_name ?? device.os_name,
		os_version: android?.os_version ?? device.os_version,
		app_version: shell.version || APP_VERSION,
		details: { ...device.details, ...android?.details, webview: browserLabel(ua), ...commonDetails() }
	};
}

async function browserDraft(ua: ParsedUserAgent): Promise<Draft> {
	const hints = await userAgentHints();
	return {
		platform: 'web',
		device_name: browserLabel(ua),
		os_name: hints.os_name !== undefined ? hints.os_name : ua.os_name,
		os_version: hints.os_version !== undefined ? hints.os_version : ua.os_version,
		app_version: APP_VERSION,
		details: { model: hints.model, arch: hints.arch, ...commonDetails() }
	};
}

function trimmed(value: string | null | undefined): string | undefined {
	const text = value?.trim();
	return text ? text : undefined;
}

function reportOf(draft: Draft): DeviceReport {
	const report: DeviceReport = { platform: draft.platform };
	const texts = {
		device_name: draft.device_name,
		os_name: draft.os_name,
		os_version: draft.os_version,
		app_version: draft.app_version,
		app_commit: APP_COMMIT
	};
	for (const [key, value] of Object.entries(texts)) {
		const text = trimmed(value);
		if (text !== undefined) report[key as keyof typeof texts] = text;
	}
	const details: Record<string, DetailValue> = {};
	for (const [key, value] of Object.entries(draft.details)) {
		if (typeof value === 'boolean') details[key] = value;
		else if (typeof value === 'string' && trimmed(value) !== undefined) details[key] = value.trim();
	}
	if (Object.keys(details).length > 0) report.details = details;
	return report;
}

async function buildReport(shell: ShellDevice | null): Promise<DeviceReport> {
	const ua = parseUserAgent(typeof navigator === 'undefined' ? '' : (navigator.userAgent ?? ''));
	return reportOf(shell ? shellDraft(shell, ua) : await browserDraft(ua));
}

let cached: { shell: ShellDevice | null; report: Promise<DeviceReport> } | null = null;

/** Built once per shell configuration (the user-agent hints are asynchronous), then reused. */
export function getDeviceReport(): Promise<DeviceReport> {
	// A sign-in sent while the shell's configuration is still loading describes the shell's device.
	const loading = shellConfigLoading();
	if (loading !== null) return loading.then(getDeviceReport);
	const shell = shellDeviceMemory();
	if (cached === null || cached.shell !== shell) {
		const report = buildReport(shell).catch(
			(): DeviceReport => ({
				platform: shell?.device.platform ?? 'web',
				app_version: APP_VERSION,
				app_commit: APP_COMMIT
			})
		);
		cached = { shell, report };
	}
	return cached.report;
}
