// Where the browser build of the shared core enters the front end. The module is fetched and
// started on first use (the first browser connect or the first file hash, in every run mode)
// and then shared; a failed load stays failed for the page.
import type { HasherFactory } from '../media/hasher';
import type { CreateWasmEngine } from './wasmEngine';

let loading: Promise<typeof import('$shared-core')> | null = null;

function sharedCore() {
	loading ??= import('$shared-core');
	return loading;
}

export const createWasmEngine: CreateWasmEngine = async (baseUrl, token, userId) =>
	(await sharedCore()).createWasmEngine(baseUrl, token, userId);

export const createHasher: HasherFactory = async () => (await sharedCore()).createHasher();
