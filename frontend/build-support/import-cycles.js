// The import graph of the front end's modules must have no circle: a circle lets a module run
// before what it imports has loaded, and ties the parts on it into one. Run as a script, it
// checks the folder it is given (src/lib by default) and fails listing every circle it finds.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const SOURCE = /\.(ts|js|svelte)$/;
// Static imports and re-exports, type-only ones included; dynamic imports load later and are left out.
const IMPORT = /(?:^|[\s;])(?:import|export)\s+(?:type\s+)?(?:[^'"`;]*?\s+from\s+)?['"]([^'"]+)['"]/g;

/** @param {string} dir */
function sources(dir) {
	/** @type {string[]} */
	const found = [];
	for (const name of readdirSync(dir)) {
		const path = join(dir, name);
		if (statSync(path).isDirectory()) found.push(...sources(path));
		else if (SOURCE.test(name) && !name.endsWith('.d.ts')) found.push(path);
	}
	return found;
}

/**
 * The file a relative or `$lib` specifier names, or null for a package or a file outside `root`.
 * @param {string} from @param {string} specifier @param {string} root @param {string} lib
 */
function target(from, specifier, root, lib) {
	let base;
	if (specifier.startsWith('./') || specifier.startsWith('../')) base = resolve(dirname(from), specifier);
	else if (specifier === '$lib' || specifier.startsWith('$lib/')) base = join(lib, specifier.slice(4));
	else return null;
	for (const path of [base, `${base}.ts`, `${base}.js`, join(base, 'index.ts'), join(base, 'index.js')]) {
		if (SOURCE.test(path) && existsSync(path) && statSync(path).isFile()) return relative(root, path).startsWith('..') ? null : path;
	}
	return null;
}

/**
 * Every import circle among the modules below `root`, each as the list of its files (relative
 * to `root`), starting from its first file in name order.
 * @param {string} root @param {string} [lib] the folder `$lib` names
 * @returns {string[][]}
 */
export function importCycles(root, lib = root) {
	const files = sources(root).sort();
	/** @type {Map<string, string[]>} */
	const edges = new Map();
	for (const file of files) {
		const text = readFileSync(file, 'utf8');
		const next = new Set();
		for (const match of text.matchAll(IMPORT)) {
			const path = target(file, match[1], root, lib);
			if (path !== null) next.add(path);
		}
		edges.set(file, [...next].sort());
	}
	// Tarjan's strongly connected components, iteratively: deep graphs do not exhaust the stack.
	let counter = 0;
	const index = new Map();
	const low = new Map();
	const onStack = new Set();
	const stack = [];
	const cycles = [];
	for (const start of files) {
		if (index.has(start)) continue;
		const work = [{ node: start, next: 0 }];
		index.set(start, counter);
		low.set(start, counter++);
		stack.push(start);
		onStack.add(start);
		while (work.length > 0) {
			const frame = work[work.length - 1];
			const out = edges.get(frame.node) ?? [];
			if (frame.next < out.length) {
				const to = out[frame.next++];
				if (!index.has(to)) {
					index.set(to, counter);
					low.set(to, counter++);
					stack.push(to);
					onStack.add(to);
					work.push({ node: to, next: 0 });
				} else if (onStack.has(to)) {
					low.set(frame.node, Math.min(low.get(frame.node), index.get(to)));
				}
				continue;
			}
			work.pop();
			if (work.length > 0) {
				const parent = work[work.length - 1].node;
				low.set(parent, Math.min(low.get(parent), low.get(frame.node)));
			}
			if (low.get(frame.node) !== index.get(frame.node)) continue;
			const component = [];
			let member;
			do {
				member = stack.pop();
				onStack.delete(member);
				component.push(member);
			} while (member !== frame.node);
			const selfImport = component.length === 1 && (edges.get(member) ?? []).includes(member);
			if (component.length > 1 || selfImport) cycles.push(component.map((file) => relative(root, file)).sort());
		}
	}
	return cycles.sort((a, b) => a[0].localeCompare(b[0]));
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
	const lib = fileURLToPath(new URL('../src/lib', import.meta.url));
	const root = resolve(process.argv[2] ?? lib);
	const cycles = importCycles(root, lib);
	for (const cycle of cycles) console.error(`import circle: ${cycle.join(' ⇄ ')}`);
	if (cycles.length > 0) process.exit(1);
	console.log(`no import circle in ${relative(process.cwd(), root) || '.'}`);
}
