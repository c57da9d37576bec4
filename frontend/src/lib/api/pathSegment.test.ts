import { describe, expect, it } from 'vitest';
import { pathSegment } from './pathSegment';

describe('pathSegment', () => {
	it.each([
		['c-general', 'c-general'],
		['A.b_c~9', 'A.b_c~9'],
		[42, '42'],
		['../admin', '..%2Fadmin'],
		['a/b?c#d', 'a%2Fb%3Fc%23d'],
		["it's (*)!", 'it%27s%20%28%2A%29%21'],
		['%2F', '%252F'],
		['ё', '%D1%91'],
		['😀', '%F0%9F%98%80']
	])('encodes %j as one segment %j', (id, segment) => {
		expect(pathSegment(id)).toBe(segment);
	});

	// URL parsers drop these segments even when they are percent-encoded.
	it.each(['.', '..'])('refuses the id %j', (id) => {
		expect(() => pathSegment(id)).toThrow(new TypeError(`not a usable id: "${id}"`));
	});
});
