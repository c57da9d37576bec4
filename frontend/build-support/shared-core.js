// The shared core's browser build as the front end's module "$shared-core": its page-side
// wrapper, emscripten's module and the .wasm file come from the wasm build tree and become
// assets of the front end's build.
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const SHARED_CORE_ID = '$shared-core';
export const BUILD_COMMAND = 'cmake --preset wasm && cmake --build --preset wasm';

const FILES = ['shared-core.js', 'module-runtime.js', 'quelt-core.mjs', 'quelt-core.wasm'];
const PRESET_DIR = fileURLToPath(new URL('../../build/wasm/shared-core/wasm', import.meta.url));

/** The folder that holds the module: $QUELT_SHARED_CORE_DIR, else the wasm preset's tree. */
export function sharedCoreDir(env = process.env) {
	return env.QUELT_SHARED_CORE_DIR ? resolve(env.QUELT_SHARED_CORE_DIR) : PRESET_DIR;
}

/**
 * @param {string} dir
 * @returns {import('vite').Plugin}
 */
export function sharedCore(dir = sharedCoreDir()) {
	return {
		name: 'quelt-shared-core',
		config: () => ({
			// The .wasm is always a file of its own: inlined as base64 it would grow by a third and
			// could not be compiled while it streams in.
			build: { assetsInlineLimit: (file) => (file.endsWith('.wasm') ? false : undefined) }
		}),
		resolveId(id) {
			if (id !== SHARED_CORE_ID) return null;
			const missing = FILES.filter((file) => !existsSync(join(dir, file)));
			if (missing.length > 0) {
				this.error(
					`the shared core's browser build is missing (${missing.join(', ')} in ${dir}); ` +
						`build it first with: ${BUILD_COMMAND}`
				);
			}
			return join(dir, 'shared-core.js');
		}
	};
}
