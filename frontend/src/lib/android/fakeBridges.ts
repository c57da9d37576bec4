// Test support: puts fake Android bridge objects on `window` for one test each.
import { afterEach } from 'vitest';

type BridgeName = 'QueltSecureStore' | 'QueltDevice' | 'QueltInstaller' | 'QueltPush' | 'QueltSaver' | 'QueltSharing';

const installed = new Set<BridgeName>();

afterEach(() => {
	for (const name of installed) delete (window as unknown as Record<string, unknown>)[name];
	installed.clear();
});

export function installBridge<T extends object>(name: BridgeName, bridge: T): T {
	(window as unknown as Record<string, unknown>)[name] = bridge;
	installed.add(name);
	return bridge;
}
