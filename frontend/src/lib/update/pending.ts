// Module memory shared by the update bar and the about panel: the release the last plugin
// check found, and the package the last manual download wrote.
import type { PluginUpdate } from './updaterPlugin';

let pluginUpdate: PluginUpdate | null = null;
let downloadedPath: string | null = null;

export function rememberPluginUpdate(update: PluginUpdate): void {
	pluginUpdate = update;
}

export function pendingPluginUpdate(): PluginUpdate | null {
	return pluginUpdate;
}

export function rememberDownloadedPackage(path: string | null): void {
	downloadedPath = path;
}

export function downloadedPackage(): string | null {
	return downloadedPath;
}
