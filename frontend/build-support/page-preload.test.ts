// The host page's module preloads: the list extended, and the adapter wrapper on a small built site.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Adapter, Builder } from '@sveltejs/kit';
import { afterEach, describe, expect, it } from 'vitest';
import { preloadingRootPage, withModulePreloads } from './page-preload.js';

const link = (module: string) => `<link href="/${module}" rel="modulepreload">`;
const page = (...modules: string[]) => `<head>\n${modules.map(link).join('\n')}\n<style></style></head>`;
const preloaded = (html: string) => [...html.matchAll(/<link href="\/([^"]+)" rel="modulepreload">/g)].map((m) => m[1]);

describe('withModulePreloads', () => {
	it.each([
		{ name: 'new modules after the last', has: ['a.js', 'b.js'], adds: ['c.js', 'd.js'], list: ['a.js', 'b.js', 'c.js', 'd.js'] },
		{ name: 'modules listed already, once', has: ['a.js', 'b.js'], adds: ['b.js', 'c.js', 'a.js'], list: ['a.js', 'b.js', 'c.js'] },
		{ name: 'nothing new', has: ['a.js'], adds: ['a.js'], list: ['a.js'] }
	])('$name', ({ has, adds, list }) => {
		const html = withModulePreloads(page(...has), adds);
		expect(preloaded(html)).toEqual(list);
		expect(html.endsWith('\n<style></style></head>')).toBe(true);
	});

	it('refuses a page that preloads nothing, where it could not tell where the list goes', () => {
		expect(() => withModulePreloads('<head></head>', ['a.js'])).toThrow('the host page preloads no module');
	});
});

describe('preloadingRootPage', () => {
	const roots: string[] = [];
	afterEach(() => roots.splice(0).forEach((root) => rmSync(root, { recursive: true, force: true })));

	// A site as the static adapter writes it, with the server build's manifest beside it.
	function site(routes: string) {
		// Inside the project: the test runner loads modules from there only.
		const scratch = join(process.cwd(), 'node_modules', '.tmp');
		mkdirSync(scratch, { recursive: true });
		const root = mkdtempSync(join(scratch, 'page-preload-'));
		roots.push(root);
		const server = join(root, 'server');
		mkdirSync(server);
		writeFileSync(
			join(server, 'manifest.js'),
			`export const manifest = { _: { routes: ${routes}, nodes: [
				async () => ({ imports: ['_app/nodes/0.js', '_app/chunks/shared.js'] }),
				async () => ({ imports: ['_app/nodes/1.js'] }),
				async () => ({ imports: ['_app/nodes/2.js', '_app/chunks/shared.js', '_app/chunks/page.js'] })
			] } };`
		);
		const pages = join(root, 'build');
		let adapted = 0;
		const inner: Adapter = {
			name: 'static',
			async adapt() {
				adapted += 1;
				mkdirSync(pages);
				writeFileSync(join(pages, 'index.html'), page('_app/start.js', '_app/nodes/0.js', '_app/chunks/shared.js'));
			}
		};
		const adapter = preloadingRootPage(inner, { pages, fallback: 'index.html' });
		const builder = { getServerDirectory: () => server } as unknown as Builder;
		return { adapt: () => adapter.adapt(builder), written: () => readFileSync(join(pages, 'index.html'), 'utf8'), adapted: () => adapted };
	}

	it('adds the root page node and its own modules to the fallback page the adapter wrote', async () => {
		const built = site(`[{ id: '/', page: { layouts: [0], errors: [1], leaf: 2 } }]`);
		await built.adapt();
		expect(built.adapted()).toBe(1);
		expect(preloaded(built.written())).toEqual([
			'_app/start.js',
			'_app/nodes/0.js',
			'_app/chunks/shared.js',
			'_app/nodes/2.js',
			'_app/chunks/page.js'
		]);
	});

	it('fails the build when the site has no root page', async () => {
		const built = site(`[{ id: '/other', page: { layouts: [0], errors: [1], leaf: 2 } }]`);
		await expect(built.adapt()).rejects.toThrow('the site has no root page');
	});
});
