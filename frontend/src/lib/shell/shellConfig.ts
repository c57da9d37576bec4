// The host's configuration as the page sees it, loaded once at start-up from `app_config`;
// in a browser none of it exists and the page talks to its own origin.
import { derived, get, writable } from 'svelte/store';
import { installTransport } from '../http/transport';
import { APP_VERSION } from '../version';
import { inShell, invoke } from './bridge';

export interface DeviceInfo {
	platform: string;
	device_name: string | null;
	os_name: string | null;
	os_version: string | null;
	details: Record<string, string>;
}

export interface AppConfig {
	server_url: string;
	server_url_editable: boolean;
	updater: string | null;
	version: string;
	device: DeviceInfo;
}

/** What the page remembers of the last `app_config` reply to describe its device. */
export interface ShellDevice {
	device: DeviceInfo;
	version: string;
}

export const serverConfig = writable({ url: '', editable: false });
export const updaterConfig = writable<{ updater: string | null; version: string }>({
	updater: null,
	version: ''
});
export const runningVersion = derived(updaterConfig, ($config) => $config.version || APP_VERSION);

let started = false;
let shellDevice: ShellDevice | null = null;
// The configuration's load while it runs.
let loading: Promise<void> | null = null;

export function shellDeviceMemory(): ShellDevice | null {
	return shellDevice;
}

export function shellPlatform(): string | null {
	return shellDevice?.device.platform ?? null;
}

/**
 * Loads the host's configuration and switches server calls to the host's REST proxy. Runs
 * once per page; a second call, even one made while the first still runs, does nothing.
 */
export async function loadShellConfig(): Promise<void> {
	if (started) return;
	started = true;
	if (!inShell()) return;
	// Installed before anything is awaited: the sign-in screen shows at once, and a call made before
	// the configuration is in must not go to the page's own origin (which answers with the page).
	const proxy = import('../http/nativeRest');
	installTransport(async (path, init) => (await proxy).nativeRest(path, init));
	loading = (async () => {
		const config = await invoke<AppConfig>('app_config');
		serverConfig.set({ url: config.server_url, editable: config.server_url_editable });
		updaterConfig.set({ updater: config.updater, version: config.version });
		shellDevice = { device: config.device, version: config.version };
	})().finally(() => (loading = null));
	await loading;
}

/** While the configuration loads: a promise that settles with it, whether or not it works. */
export function shellConfigLoading(): Promise<void> | null {
	return loading?.catch(() => undefined) ?? null;
}

/** Points the host at another server; resolves to the address the host stored. */
export async function changeServerUrl(url: string): Promise<string> {
	const stored = await invoke<string>('set_server_url', { url });
	serverConfig.set({ url: stored, editable: get(serverConfig).editable });
	return stored;
}
