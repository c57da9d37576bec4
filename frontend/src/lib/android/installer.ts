// Handing a downloaded, digest-checked package to the Android installer.
import { installerBridge } from './bridges';

export type InstallOutcome = 'unavailable' | 'installing' | 'needs-permission';

/**
 * Installs the package at `path`. "needs-permission" means the shell opened its settings for
 * installing from this source; the package should be kept and offered again.
 */
export function installPackage(path: string | null | undefined): InstallOutcome {
	const bridge = installerBridge();
	if (!bridge || !path) return 'unavailable';
	try {
		if (!bridge.canInstall()) {
			bridge.requestInstallPermission();
			return 'needs-permission';
		}
		bridge.install(path);
		return 'installing';
	} catch (error) {
		console.warn('installer: install failed', error);
		return 'unavailable';
	}
}
