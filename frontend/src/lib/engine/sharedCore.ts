// Where the browser build of the shared core enters the front end. The module is fetched and
// started on first use (the first browser connect or the first file hash, in every run mode)
// and then shared; a failed load stays failed for the page.
import type { CreateWasmEngine } from './wasmEngine';

export interface Sha256Hasher {
	/** Appends bytes to the message. */
	update(bytes: Uint8Array): void;
	/** 64 lower-case hexadecimal digits; the hasher is consumed. */
	finish(): string;
	/** Releases a hasher that will not be finished. */
	free(): void;
}

export type HasherFactory = () => Promise<Sha256Hasher>;

let loading: Promise<typeof import('$shared-core')> | null = null;

function sharedCore() {
	loading ??= import('$shared-core');
	return loading;
}

export const createWasmEngine: CreateWasmEngine = async (baseUrl, token, userId) =>
	(await sharedCore()).createWasmEngine(baseUrl, token, userId);

export const createHasher: HasherFactory = async () => (await sharedCore()).createHasher();
