// The circle check on small module trees written for each case.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { importCycles } from './import-cycles.js';

const roots: string[] = [];
afterEach(() => roots.splice(0).forEach((root) => rmSync(root, { recursive: true, force: true })));

function tree(files: Record<string, string>): string {
	const root = mkdtempSync(join(tmpdir(), 'import-cycles-'));
	roots.push(root);
	for (const [name, text] of Object.entries(files)) {
		mkdirSync(dirname(join(root, name)), { recursive: true });
		writeFileSync(join(root, name), text);
	}
	return root;
}

describe('importCycles', () => {
	it.each([
		{ name: 'a one-way chain', files: { 'a.ts': "import { b } from './b';", 'b.ts': 'export const b = 1;' }, cycles: [] },
		{
			name: 'two modules, one through a type import and a rune module',
			files: { 'a.ts': "import type { B } from './b.svelte';", 'b.svelte.ts': "import { a } from './a';" },
			cycles: [['a.ts', 'b.svelte.ts']]
		},
		{
			name: 'a component and a module across folders, through $lib and a re-export',
			files: {
				'x/View.svelte': "<script lang=\"ts\">\n\timport { state } from '$lib/y/state';\n</script>",
				'y/state.ts': "export { default as View } from '../x/View.svelte';"
			},
			cycles: [['x/View.svelte', 'y/state.ts']]
		},
		{
			name: 'a three-module ring with a multi-line import, beside a clean branch',
			files: {
				'a.ts': "import {\n\tb,\n\tbb\n} from './b';",
				'b.ts': "import { c } from './c';",
				'c.ts': "import { a } from './a';\nimport { d } from './d';",
				'd.ts': "import { e } from 'some-package';"
			},
			cycles: [['a.ts', 'b.ts', 'c.ts']]
		},
		{ name: 'a module importing itself', files: { 'a.ts': "import './a';" }, cycles: [['a.ts']] },
		{
			name: 'a folder index, and a dynamic import that is not a circle',
			files: { 'a.ts': "import { b } from './b';", 'b/index.ts': "const a = () => import('../a');" },
			cycles: []
		}
	])('$name', ({ files, cycles }) => {
		const root = tree(files);
		expect(importCycles(root)).toEqual(cycles);
	});
});
