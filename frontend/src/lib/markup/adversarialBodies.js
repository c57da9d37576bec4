// Test support: message bodies built to make a text rule scan its line again from each
// character, one or more per mark the formatter reads, and an ordinary body to compare them
// with. The unit tests and the Chromium suite render the same bodies.

export const BODY_LENGTH = 16_000;

/**
 * The bodies at `length` characters: the unit tests compare them with the ordinary body, the
 * Chromium suite with themselves at a quarter of the length.
 * @param {number} length
 * @returns {Record<string, string>}
 */
export function adversarialBodies(length) {
	/** `unit` repeated to exactly `length` characters. @param {string} unit */
	const fill = (unit) => unit.repeat(Math.ceil(length / unit.length)).slice(0, length);
	return {
		'open brackets': fill('['),
		'open brackets with text': fill('[a'),
		'link starts': fill('[a](http://'),
		'link starts closed early': fill('[a](http://a]('),
		'one long address': `[a](https://${'a'.repeat(length)}`,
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
}

/** @type {Record<string, string>} */
export const ADVERSARIAL_BODIES = adversarialBodies(BODY_LENGTH);

const ORDINARY_LINE =
	'Привет, @bob! Смотри **это** и _то_, ~старое~, ссылка [тут](https://a.example/x) и `код`, https://b.example/y.\n';
export const ORDINARY_BODY = ORDINARY_LINE.repeat(Math.ceil(BODY_LENGTH / ORDINARY_LINE.length)).slice(0, BODY_LENGTH);
