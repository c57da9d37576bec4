// Where the browser build of the shared core enters the front end: the ES module built from
// shared-core/wasm provides `createWasmEngine`. Until the front-end build bundles that module,
// connecting in a browser fails with this text.
import type { CreateWasmEngine } from './wasmEngine';

export const createWasmEngine: CreateWasmEngine = () =>
	Promise.reject('shared core: the browser build is not bundled with this front end');
