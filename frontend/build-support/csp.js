// The content-security policy of the app's pages. The host page's inline pre-paint theme
// script is allowed by its hash, taken from the template itself so that editing it cannot
// silently break the policy.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';

const template = readFileSync(new URL('../src/app.html', import.meta.url), 'utf8');

function inlineScriptHashes() {
	const blocks = [...template.matchAll(/<script>([\s\S]*?)<\/script>/g)];
	return blocks.map(
		([, body]) => /** @type {const} */ (`sha256-${createHash('sha256').update(body).digest('base64')}`)
	);
}

// Attachments and media come from the page's own origin, the host's media scheme, its
// loopback media entry point (an ephemeral port) and blob/data URLs made by the page.
/** @type {import('@sveltejs/kit').Csp.Source[]} */
const mediaSources = ['self', 'quelt-media:', 'http://127.0.0.1:*', 'blob:', 'data:'];

/** @type {import('@sveltejs/kit').KitConfig['csp']} */
export const csp = {
	mode: 'hash',
	directives: {
		'default-src': ['self'],
		'script-src': ['self', 'wasm-unsafe-eval', ...inlineScriptHashes()],
		// Svelte and the router set style attributes (the mount wrapper among them).
		'style-src': ['self', 'unsafe-inline'],
		'img-src': mediaSources,
		'media-src': mediaSources,
		'connect-src': mediaSources,
		'object-src': ['none'],
		'frame-src': ['none'],
		'base-uri': ['none']
	}
};
