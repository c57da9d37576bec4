// The shared classes of base.css apply to every element that carries them, whatever component
// it is in. A component that names an element of its own with one of those names gets the
// shared look on top of its own (a presence line drawn as an avatar's dot). Components may
// refine a shared class in context (`.search .input`, `.input.good`), never restyle one bare.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

// Vitest runs in the front end's folder.
const LIB = join(process.cwd(), 'src', 'lib') + '/';

const withoutComments = (css: string) => css.replace(/\/\*[\s\S]*?\*\//g, '');

/** The selector lists of a style sheet's rules, at-rules' bodies included. */
function selectorsOf(css: string): string[] {
	const selectors: string[] = [];
	for (const match of withoutComments(css).matchAll(/([^{}]+)\{/g)) {
		const head = match[1].trim();
		if (head.startsWith('@') || /^(from|to|\d+%)/.test(head)) continue;
		selectors.push(...head.split(',').map((part) => part.trim()));
	}
	return selectors;
}

/** The class a selector is made of when it is one class and nothing else but pseudo-classes. */
const bareClass = (selector: string) => /^\.(-?[_a-zA-Z][\w-]*)(:[\w-]+(\([^)]*\))?)*$/.exec(selector)?.[1];

function componentFiles(dir: string): string[] {
	return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
		const path = join(dir, entry.name);
		if (entry.isDirectory()) return componentFiles(path);
		return entry.name.endsWith('.svelte') ? [path] : [];
	});
}

const sharedNames = new Set(
	selectorsOf(['base.css', 'markup.css'].map((sheet) => readFileSync(join(LIB, 'styles', sheet), 'utf8')).join('\n'))
		.map(bareClass)
		.filter((name): name is string => name !== undefined)
);

/** A component's bare selectors of shared class names, as "file: selector". */
function capturedIn(file: string): string[] {
	const style = /<style[^>]*>([\s\S]*?)<\/style>/.exec(readFileSync(file, 'utf8'))?.[1] ?? '';
	const scoped = style.replace(/:global\([^)]*\)/g, '');
	return selectorsOf(scoped)
		.filter((selector) => sharedNames.has(bareClass(selector) ?? ''))
		.map((selector) => `${file.slice(LIB.length)}: ${selector}`);
}

describe('shared class names', () => {
	it('are read from the shared sheet', () => {
		for (const name of ['btn', 'input', 'badge', 'avatar', 'presence', 'mono']) expect(sharedNames).toContain(name);
	});

	it('are never restyled bare by a component', () => {
		expect(componentFiles(LIB).flatMap(capturedIn)).toEqual([]);
	});
});
