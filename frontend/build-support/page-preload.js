// The host page names the root layout's modules, so they load while it is parsed; the root
// page's own modules (the whole first screen) would be found only once the router has loaded
// and asked for them, one fetch and compile later. This adds them to the host page's list.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

/**
 * The host page with a module preload for each of `modules` it does not preload yet, after its last one.
 * @param {string} html
 * @param {string[]} modules paths below the site's root
 * @returns {string}
 */
export function withModulePreloads(html, modules) {
	const marker = ' rel="modulepreload">';
	const last = html.lastIndexOf(marker);
	if (last < 0) throw new Error('the host page preloads no module');
	const links = modules
		.filter((module) => !html.includes(`href="/${module}"`))
		.map((module) => `\n\t\t<link href="/${module}" rel="modulepreload">`)
		.join('');
	const at = last + marker.length;
	return html.slice(0, at) + links + html.slice(at);
}

/**
 * Wraps the static adapter: once it has written the site, its fallback page also preloads the
 * root page's modules.
 * @param {import('@sveltejs/kit').Adapter} adapter
 * @param {{ pages: string, fallback: string }} options the adapter's
 * @returns {import('@sveltejs/kit').Adapter}
 */
export function preloadingRootPage(adapter, options) {
	return {
		...adapter,
		async adapt(builder) {
			await adapter.adapt(builder);
			// The server build's manifest knows which node is the root page and what it imports.
			const { manifest } = await import(pathToFileURL(join(builder.getServerDirectory(), 'manifest.js')).href);
			const root = manifest._.routes.find((route) => route.id === '/');
			if (!root?.page) throw new Error('the site has no root page');
			const { imports } = await manifest._.nodes[root.page.leaf]();
			const page = join(options.pages, options.fallback);
			writeFileSync(page, withModulePreloads(readFileSync(page, 'utf8'), imports));
		}
	};
}
