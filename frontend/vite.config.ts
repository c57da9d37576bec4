import { sveltekit } from '@sveltejs/kit/vite';
import { svelteTesting } from '@testing-library/svelte/vite';
import { defineConfig } from 'vitest/config';
import { appVersion, buildCommit } from './build-support/identity.js';
import { sharedCore } from './build-support/shared-core.js';
import { versionFile } from './build-support/version-file.js';

const identity = { version: appVersion(), commit: buildCommit() };

export default defineConfig({
	// svelteTesting only acts under Vitest: it mounts components in their browser build.
	// Each embedded file is compressed on its own: small shared chunks are merged into their
	// neighbours rather than paying for a file of their own.
	build: { rollupOptions: { output: { experimentalMinChunkSize: 16_000 } } },
	plugins: [sveltekit(), sharedCore(), versionFile(identity), svelteTesting()],
	define: {
		__QUELT_VERSION__: JSON.stringify(identity.version),
		__QUELT_COMMIT__: JSON.stringify(identity.commit)
	},
	test: {
		environment: 'jsdom',
		include: ['src/**/*.test.ts', 'build-support/**/*.test.ts'],
		setupFiles: ['src/test-setup.ts'],
		restoreMocks: true,
		// A file's first render compiles its components, which takes seconds on a busy machine.
		testTimeout: 20_000,
		unstubGlobals: true
	}
});
