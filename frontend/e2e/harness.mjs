// Pages of the app's modules without a screen of their own, for the end-to-end tests (index.html
// the attachment views, engine.html the browser engine client, composer.html the composer): built once with Vite into a
// temporary folder and served by route interception at the fake server's origin under
// /__harness/, with the app's content-security policy, so that API calls stay same-origin.
import { build } from 'vite';
import { svelte, vitePreprocess } from '@sveltejs/vite-plugin-svelte';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { csp } from '../build-support/csp.js';
import { sharedCore } from '../build-support/shared-core.js';

const ROOT = fileURLToPath(new URL('./harness', import.meta.url));
const BASE = '/__harness/';
const PAGES = ['index.html', 'engine.html', 'composer.html'];
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
const KEYWORDS = new Set(['self', 'none', 'unsafe-inline', 'wasm-unsafe-eval']);

function policy() {
	const quote = (source) => (KEYWORDS.has(source) || source.startsWith('sha256-') ? `'${source}'` : source);
	return Object.entries(csp.directives)
		.map(([name, sources]) => `${name} ${sources.map(quote).join(' ')}`)
		.join('; ');
}

export async function buildHarness() {
	const outDir = await mkdtemp(join(tmpdir(), 'quelt-harness-'));
	await build({
		root: ROOT,
		base: BASE,
		configFile: false,
		logLevel: 'warn',
		plugins: [svelte({ configFile: false, preprocess: vitePreprocess() }), sharedCore()],
		define: { __QUELT_VERSION__: '"0.0.0"', __QUELT_COMMIT__: '"00000000"' },
		build: {
			outDir,
			emptyOutDir: true,
			target: 'es2022',
			rollupOptions: { input: PAGES.map((page) => join(ROOT, page)) }
		}
	});
	return {
		url: (origin, page = 'index.html') => `${origin}${BASE}${page}`,
		/** Serves the harness in `context` for pages at `origin`. */
		async serve(context, origin) {
			await context.route(`${origin}${BASE}**`, async (route) => {
				const path = normalize(new URL(route.request().url()).pathname.slice(BASE.length));
				if (path.startsWith('..')) return route.fulfill({ status: 404 });
				try {
					const body = await readFile(join(outDir, path));
					const headers = { 'content-type': TYPES[extname(path)] ?? 'application/octet-stream' };
					if (PAGES.includes(path)) headers['content-security-policy'] = policy();
					await route.fulfill({ status: 200, headers, body });
				} catch {
					await route.fulfill({ status: 404 });
				}
			});
		},
		remove: () => rm(outDir, { recursive: true, force: true })
	};
}
