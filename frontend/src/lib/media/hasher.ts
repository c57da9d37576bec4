// Where uploads get their SHA-256 hasher: the shared core's WebAssembly module, in every run
// mode. Unit tests install a stand-in instead.
import { createHasher as sharedCoreHasher, type HasherFactory, type Sha256Hasher } from '../engine/sharedCore';

export type { HasherFactory, Sha256Hasher } from '../engine/sharedCore';

let factory: HasherFactory = sharedCoreHasher;

export function installHasher(create: HasherFactory): void {
	factory = create;
}

export function createHasher(): Promise<Sha256Hasher> {
	return factory();
}
