// Where uploads get their SHA-256 hasher: the shared core's WebAssembly module, in every run
// mode. Unit tests install a stand-in instead.
import { createHasher as sharedCoreHasher } from '../engine/sharedCore';

export interface Sha256Hasher {
	/** Appends bytes to the message. */
	update(bytes: Uint8Array): void;
	/** 64 lower-case hexadecimal digits; the hasher is consumed. */
	finish(): string;
	/** Releases a hasher that will not be finished. */
	free(): void;
}

export type HasherFactory = () => Promise<Sha256Hasher>;

let factory: HasherFactory = sharedCoreHasher;

export function installHasher(create: HasherFactory): void {
	factory = create;
}

export function createHasher(): Promise<Sha256Hasher> {
	return factory();
}
