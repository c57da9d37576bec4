import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';
import { csp } from './build-support/csp.js';
import { preloadingRootPage } from './build-support/page-preload.js';

// One host page for every route: the shell and the server both answer unknown paths with index.html.
const site = { pages: 'build', assets: 'build', fallback: 'index.html', strict: true };

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		adapter: preloadingRootPage(adapter(site), site),
		// The root layout's stylesheet goes into the host page itself: as a separate file it held
		// the first paint (the boot tile) back until it had loaded.
		inlineStyleThreshold: 16384,
		csp
	}
};

export default config;
