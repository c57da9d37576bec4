// The page-side face of the shared core's browser build, which the front-end build takes from
// the wasm build tree (build-support/shared-core.js).
declare module '$shared-core' {
	import type { HasherFactory } from '$lib/media/hasher';
	import type { CreateWasmEngine } from '$lib/engine/wasmEngine';

	export const createWasmEngine: CreateWasmEngine;
	export const createHasher: HasherFactory;
}
