import { describe, expect, it, vi } from 'vitest';
import { installBridge } from './fakeBridges';
import { installPackage } from './installer';

function installer(canInstall: () => boolean) {
	return installBridge('QueltInstaller', { canInstall, install: vi.fn(), requestInstallPermission: vi.fn() });
}

describe('installPackage', () => {
	it('is unavailable without the bridge or without a package', () => {
		expect(installPackage('/data/update.apk')).toBe('unavailable');
		const bridge = installer(() => true);
		expect(installPackage(null)).toBe('unavailable');
		expect(installPackage('')).toBe('unavailable');
		expect(bridge.install).not.toHaveBeenCalled();
	});

	it('installs when the shell may install', () => {
		const bridge = installer(() => true);
		expect(installPackage('/data/update.apk')).toBe('installing');
		expect(bridge.install).toHaveBeenCalledWith('/data/update.apk');
		expect(bridge.requestInstallPermission).not.toHaveBeenCalled();
	});

	it('asks for the permission otherwise, and installs nothing', () => {
		const bridge = installer(() => false);
		expect(installPackage('/data/update.apk')).toBe('needs-permission');
		expect(bridge.requestInstallPermission).toHaveBeenCalledTimes(1);
		expect(bridge.install).not.toHaveBeenCalled();
	});

	it('reports a throwing bridge as unavailable', () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		installer(() => {
			throw new Error('dead');
		});
		expect(installPackage('/data/update.apk')).toBe('unavailable');
	});
});
