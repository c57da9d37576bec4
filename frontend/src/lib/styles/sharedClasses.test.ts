// The shared classes of base.css apply to every element that carries them, whatever component
// it is in. A component that names an element of its own with one of those names gets the
// shared look on top of its own (a presence line drawn as an avatar's dot), whether or not it
// styles that element too. So each shared class is worn only where it belongs, and components
// may refine a shared class in context (`.search .input`, `.input.good`), never restyle one bare.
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

/** A component's bare selectors of shared class names, as "name: selector". */
function restyledIn(name: string, source: string): string[] {
	const style = /<style[^>]*>([\s\S]*?)<\/style>/.exec(source)?.[1] ?? '';
	const scoped = style.replace(/:global\([^)]*\)/g, '');
	return selectorsOf(scoped)
		.filter((selector) => sharedNames.has(bareClass(selector) ?? ''))
		.map((selector) => `${name}: ${selector}`);
}

const BUTTONS = ['button', 'a'];
/** Where each shared class belongs: the elements it is drawn on and, for the parts of an avatar,
 * the one component that draws avatars (a dot or a round frame anywhere else is an accident). */
const homes: Record<string, { elements: string[]; component?: string }> = {
	btn: { elements: BUTTONS },
	'btn-primary': { elements: BUTTONS },
	'btn-secondary': { elements: BUTTONS },
	'btn-ghost': { elements: BUTTONS },
	'btn-lg': { elements: BUTTONS },
	'btn-sm': { elements: BUTTONS },
	'btn-link': { elements: BUTTONS },
	'btn-icon': { elements: BUTTONS },
	field: { elements: ['div', 'label'] },
	'field-label-row': { elements: ['div'] },
	// A box of chips with its own input inside wears the input's look.
	input: { elements: ['input', 'select', 'textarea', 'div'] },
	badge: { elements: ['span'] },
	'badge-mention': { elements: ['span'] },
	avatar: { elements: ['span'], component: 'attachments/Avatar.svelte' },
	'avatar-24': { elements: ['span'], component: 'attachments/Avatar.svelte' },
	'avatar-28': { elements: ['span'], component: 'attachments/Avatar.svelte' },
	'avatar-32': { elements: ['span'], component: 'attachments/Avatar.svelte' },
	'avatar-34': { elements: ['span'], component: 'attachments/Avatar.svelte' },
	'avatar-48': { elements: ['span'], component: 'attachments/Avatar.svelte' },
	'avatar-64': { elements: ['span'], component: 'attachments/Avatar.svelte' },
	presence: { elements: ['span'], component: 'attachments/Avatar.svelte' },
	mono: { elements: ['span', 'code', 'div', 'p'] },
	'full-screen': { elements: ['main', 'div'] },
	'form-scroll': { elements: ['main', 'div'] },
	// Written into message text by the markup renderer, never by a component's own markup.
	mention: { elements: [] },
	'mention-self': { elements: [] }
};

/** Where a tag's attributes or an attribute's value end: the first of `end` outside quotes and `{…}`. */
function scanTo(text: string, from: number, end: string): number {
	let depth = 0;
	let quote = '';
	for (let i = from; i < text.length; i++) {
		const c = text[i];
		if (quote) {
			if (c === '\\') i++;
			else if (c === quote) quote = '';
		} else if (depth === 0 && end.includes(c)) return i;
		else if (c === '{') depth++;
		else if (c === '}') depth--;
		else if (c === "'" || c === '"' || c === '`') quote = c;
	}
	return text.length;
}

/** The class names a class attribute's value can give: its plain words, and the words of the
 * strings and object keys inside its expressions. */
function classWords(value: string): string[] {
	let words = '';
	for (let i = 0; i < value.length; ) {
		if (value[i] !== '{') {
			words += value[i++];
			continue;
		}
		const close = scanTo(value, i + 1, '}');
		const expression = value.slice(i + 1, close);
		for (const text of expression.matchAll(/'([^']*)'|"([^"]*)"|`([^`]*)`/g)) {
			words += ' ' + (text[1] ?? text[2] ?? text[3]).replace(/\$\{[^}]*\}/g, ' ');
		}
		for (const key of expression.matchAll(/[{,]\s*([\w-]+)\s*:/g)) words += ' ' + key[1];
		words += ' ';
		i = close + 1;
	}
	return words.split(/\s+/).filter((word) => word !== '');
}

/** Every element of a component's markup with the class names it may carry. */
function elementsOf(source: string): { tag: string; classes: string[] }[] {
	const markup = source
		.replace(/<!--[\s\S]*?-->/g, '')
		.replace(/<script[^>]*>[\s\S]*?<\/script>/g, '')
		.replace(/<style[^>]*>[\s\S]*?<\/style>/g, '');
	const elements: { tag: string; classes: string[] }[] = [];
	for (const open of markup.matchAll(/<([a-zA-Z][\w.:-]*)/g)) {
		const start = open.index + open[0].length;
		const attributes = markup.slice(start, scanTo(markup, start, '>'));
		const classes: string[] = [];
		for (const directive of attributes.matchAll(/(?:^|\s)class:([\w-]+)/g)) classes.push(directive[1]);
		for (const attribute of attributes.matchAll(/(?:^|\s)class=/g)) {
			const at = attribute.index + attribute[0].length;
			const quote = attributes[at];
			const value =
				quote === '"' || quote === "'"
					? attributes.slice(at + 1, scanTo(attributes, at + 1, quote))
					: attributes.slice(at, scanTo(attributes, at, ' \t\n/'));
			classes.push(...classWords(value));
		}
		elements.push({ tag: open[1], classes });
	}
	return elements;
}

/** A component's elements that wear a shared class where it does not belong, as "name: <tag class>". */
function misplacedIn(name: string, source: string): string[] {
	return elementsOf(source).flatMap(({ tag, classes }) =>
		classes
			.filter((cls) => sharedNames.has(cls))
			.filter((cls) => {
				const home = homes[cls];
				return !home || !home.elements.includes(tag) || (home.component !== undefined && home.component !== name);
			})
			.map((cls) => `${name}: <${tag} ${cls}>`)
	);
}

const components = () =>
	componentFiles(LIB).map((file) => ({ name: file.slice(LIB.length), source: readFileSync(file, 'utf8') }));

describe('shared class names', () => {
	it('are read from the shared sheet', () => {
		for (const name of ['btn', 'input', 'badge', 'avatar', 'presence', 'mono']) expect(sharedNames).toContain(name);
	});

	it('are never restyled bare by a component', () => {
		expect(components().flatMap(({ name, source }) => restyledIn(name, source))).toEqual([]);
	});

	it('each have a home', () => {
		expect(Object.keys(homes).sort()).toEqual([...sharedNames].sort());
	});

	it('are worn only where they belong', () => {
		expect(components().flatMap(({ name, source }) => misplacedIn(name, source))).toEqual([]);
	});

	// The header's presence line, styled only in its context: no bare rule, so only its markup shows it.
	const header = `<script>let online = $state(false);</script>
<div class="who"><span class="name">Анна</span><span class="presence">в сети</span></div>
<style>.who .presence { font-size: 12px; }</style>`;

	it('find a component element named as a shared class by its markup alone', () => {
		expect(restyledIn('chat/ConversationHeader.svelte', header)).toEqual([]);
		expect(misplacedIn('chat/ConversationHeader.svelte', header)).toEqual(['chat/ConversationHeader.svelte: <span presence>']);
	});

	it.each([
		['a plain class attribute', '<span class="dot presence"></span>', ['<span presence>']],
		['a class directive', '<span class:presence={online}></span>', ['<span presence>']],
		['a string in an expression', `<span class="dot {online ? 'presence' : ''}"></span>`, ['<span presence>']],
		['an unquoted expression', `<span class={['dot', online && 'presence']}></span>`, ['<span presence>']],
		['an object of classes', '<span class={{ presence: online }}></span>', ['<span presence>']],
		['a button look on a div', '<div class="btn btn-sm" onclick={() => (a > b)}></div>', ['<div btn>', '<div btn-sm>']],
		['a button', '<button class="btn btn-primary" disabled={a > b}>OK</button>', []],
		['a comment', '<!-- <span class="presence"> --><span class="line"></span>', []],
		['a word of the text', '<p>presence btn</p>', []]
	])('are read from markup: %s', (_, markup, found) => {
		expect(misplacedIn('x.svelte', markup)).toEqual(found.map((element) => `x.svelte: ${element}`));
	});
});
