// Test support: message bodies of 16,000 characters built to make a text rule scan its line
// again from each character, one or more per mark the formatter reads, and an ordinary body
// of the same length to compare them with. The unit tests and the Chromium suite render the
// same bodies.

const LENGTH = 16_000;

/**
 * `unit` repeated to exactly `LENGTH` characters.
 * @param {string} unit
 */
const fill = (unit) => unit.repeat(Math.ceil(LENGTH / unit.length)).slice(0, LENGTH);

/** @type {Record<string, string>} */
export const ADVERSARIAL_BODIES = {
	'open brackets': fill('['),
	'open brackets with text': fill('[a'),
	'link starts': fill('[a](http://'),
	'link starts closed early': fill('[a](http://a]('),
	'one long address': `[a](https://${'a'.repeat(LENGTH)}`,
	'bold starts': fill('**a'),
	stars: fill('*'),
	underscores: fill('_'),
	'italic starts': fill(' _a'),
	backticks: fill('`'),
	'code starts': fill('`a'),
	'code blocks': fill('```a'),
	tildes: fill('~'),
	'at signs': fill('@'),
	mentions: fill(' @bob'),
	colons: fill(':'),
	'address starts': fill(' http://'),
	'list items': fill('- - '),
	'bracket lines': fill('[\n'),
	nesting: fill('**_~`['),
	'every mark': fill('[*_`~@:'),
	'escaped characters': fill('<&"')
};

export const ORDINARY_BODY = fill(
	'Привет, @bob! Смотри **это** и _то_, ~старое~, ссылка [тут](https://a.example/x) и `код`, https://b.example/y.\n'
);
