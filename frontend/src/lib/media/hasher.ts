// Where uploads get their SHA-256 hasher: the shared core's WebAssembly module, in every run
// mode. The module's page-side loader installs its `createHasher` here; until then hashing
// fails with a plain error instead of sending a wrong digest.

export interface Sha256Hasher {
	/** Appends bytes to the message. */
	update(bytes: Uint8Array): void;
	/** 64 lower-case hexadecimal digits; the hasher is consumed. */
	finish(): string;
	/** Releases a hasher that will not be finished. */
	free(): void;
}

export type HasherFactory = () => Promise<Sha256Hasher>;

let factory: HasherFactory | null = null;

export function installHasher(create: HasherFactory): void {
	factory = create;
}

export function createHasher(): Promise<Sha256Hasher> {
	if (factory === null) return Promise.reject(new Error('the SHA-256 hasher is not loaded'));
	return factory();
}
